#include "providers/FastRowsStatement.h"

#include "core/database/DatabaseError.h"
#include "core/database/SqliteHandle.h"
#include "core/database/Sql.h"

#include <QSqlDriver>

#include <algorithm>

namespace FastRows {

sqlite3* connectionOf(const QSqlDatabase& db)
{
    if (!db.driver() || qstrcmp(db.driver()->handle().typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("La conexión no es de SQLite"));
    sqlite3* connection = sqliteHandle(db);
    if (!connection)
        throw DatabaseError(QStringLiteral("La conexión a la base de datos está cerrada"));
    return connection;
}

Statement::Statement(const QSqlDatabase& db, const char* sql)
    : m_connection(connectionOf(db)), m_sql(sql)
{
    if (sqlite3_prepare_v2(m_connection, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        fail();
}

Statement::Statement(const QSqlDatabase& db, const char* sql, const QString& parameter)
    : Statement(db, sql)
{
    const QByteArray utf8 = parameter.toUtf8();
    if (sqlite3_bind_text(m_statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail();
}

int Statement::column(const char* name) const
{
    const QString wanted = QLatin1String(name);
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (wanted.compare(QString::fromUtf8(sqlite3_column_name(m_statement, i)), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Statement::fail() const
{
    // The code goes with the error, as with every other statement: a damaged file stops the writes.
    const int code = sqlite3_extended_errcode(m_connection);
    Sql::noteFailure(m_connection, code);
    const QString text = QString::fromUtf8(sqlite3_errmsg(m_connection)) + QStringLiteral(" [")
                         + QString::fromUtf8(m_sql) + QLatin1Char(']');
    throw DatabaseError(text, text, code);
}

ColumnNames namesOf(const Statement& statement)
{
    ColumnNames names;
    for (int column = 0; column < statement.columnCount(); ++column)
        names.emplace_back(statement.name(column));
    return names;
}

CapturedRows::CapturedRows(int columns, qsizetype rows)
    : m_columns(columns),
      m_capacity(rows),
      m_values(new Value[size_t(std::max(columns, 1)) * size_t(std::max<qsizetype>(rows, 1))]),
      m_bytesCapacity(size_t(std::max<qsizetype>(rows, 1)) * 256),
      m_bytes(new char[m_bytesCapacity])
{
}

void CapturedRows::capture(const Statement& statement)
{
    Q_ASSERT(!full());
    Value* const values = m_values.get() + size_t(m_count) * size_t(m_columns);
    for (int column = 0; column < m_columns; ++column) {
        Value& value = values[column];
        sqlite3_value* const stepped = statement.value(column);
        value.type = sqlite3_value_type(stepped);
        value.size = 0;
        switch (value.type) {
        case SQLITE_INTEGER:
            value.whole = sqlite3_value_int64(stepped);
            break;
        case SQLITE_FLOAT:
            value.real = sqlite3_value_double(stepped);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = value.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(stepped))
                                                         : sqlite3_value_blob(stepped);
            value.size = sqlite3_value_bytes(stepped);
            value.offset = m_bytesUsed;
            if (value.size > 0) {
                reserveBytes(size_t(value.size));
                std::memcpy(m_bytes.get() + m_bytesUsed, data, size_t(value.size));
                m_bytesUsed += size_t(value.size);
            }
            break;
        }
        default:
            break;
        }
    }
    ++m_count;
}

void CapturedRows::reserveBytes(size_t more)
{
    if (m_bytesUsed + more <= m_bytesCapacity)
        return;
    const size_t capacity = std::max(m_bytesCapacity * 2, m_bytesUsed + more);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), m_bytes.get(), m_bytesUsed);
    m_bytes = std::move(grown);
    m_bytesCapacity = capacity;
}

} // namespace FastRows
