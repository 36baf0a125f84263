#pragma once

#include "models/IdText.h"
#include "models/RowReader.h"
#include "models/StampText.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// Stepping a statement over the worker's SQLite connection and reading its values as Qt's
// SQLite driver would give them, from the current row or from a copy of rows taken as they step.
namespace FastRows {

// The worker's SQLite connection underneath Qt's driver. Reading the large tables straight from
// SQLite skips the driver's QVariant per value, which was most of the full load's time.
sqlite3* connectionOf(const QSqlDatabase& db);

// One forward-only statement over the worker's connection, stepped row by row. Its values are
// read through a RowCursor, straight from the current row or from a copy of it (CapturedRows).
class Statement {
public:
    Statement(const QSqlDatabase& db, const char* sql);
    // The same with one text parameter bound to the statement's first placeholder.
    Statement(const QSqlDatabase& db, const char* sql, const QString& parameter);
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Matched like QSqlRecord::indexOf: the first column of that name, case aside. A column that
    // the table lacks has position -1 and reads as absent.
    int column(const char* name) const;
    int columnCount() const { return sqlite3_column_count(m_statement); }
    // The current row's value in `column`, to read its type, value and size without going
    // through the connection's lock for each (the connection is only ever used on this thread).
    sqlite3_value* value(int column) const { return sqlite3_column_value(m_statement, column); }
    const char* name(int column) const { return sqlite3_column_name(m_statement, column); }

    // Whether the connection is inside a transaction (a write may not begin in the middle of it).
    bool inTransaction() const { return sqlite3_get_autocommit(m_connection) == 0; }

    bool next()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            fail();
        return false;
    }

    // The current row's values. Each reader asks for a value's type once: every call into SQLite
    // counts over a whole table.
    int type(int column) const { return column >= 0 ? sqlite3_column_type(m_statement, column) : SQLITE_NULL; }
    qint64 whole(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    const char* text(int column) const { return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)); }
    const char* blob(int column) const { return static_cast<const char*>(sqlite3_column_blob(m_statement, column)); }
    // Of a text, after text(); of a blob, after blob().
    int bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }

private:
    [[noreturn]] void fail() const;

    sqlite3* m_connection;
    const char* m_sql;
    sqlite3_stmt* m_statement = nullptr;
};

// The statement's column names, to name a damaged value as the records' fromMap does.
using ColumnNames = std::vector<QByteArray>;

ColumnNames namesOf(const Statement& statement);

// Rows copied out of a statement as it steps: every column's type and value, the texts and blobs
// in one buffer. Filled on the database worker and turned into records on another thread, so that
// the worker steps on meanwhile. Cleared, it keeps its room for the next rows.
class CapturedRows {
private:
    // Left uninitialised until captured: the copy is the worker's part of every row.
    struct Value {
        union {
            qint64 whole;
            double real;
            size_t offset; // of a text's or a blob's bytes
        };
        int size;
        int type;
    };

public:
    // Room for at most `rows` rows.
    CapturedRows(int columns, qsizetype rows);

    bool full() const { return m_count == m_capacity; }

    void capture(const Statement& statement);

    qsizetype rows() const { return m_count; }
    // The table row its first row is (counted from 0 as the rows were stepped).
    qsizetype first() const { return m_first; }
    void setFirst(qsizetype first) { m_first = first; }
    void clear()
    {
        m_count = 0;
        m_bytesUsed = 0;
    }

    // One row of the copy, read as the statement's own row would be.
    class Row {
    public:
        Row(const CapturedRows& rows, qsizetype row) : m_rows(&rows), m_first(row * rows.m_columns) {}
        int type(int column) const { return column >= 0 ? at(column).type : SQLITE_NULL; }
        qint64 whole(int column) const { return at(column).whole; }
        double real(int column) const { return at(column).real; }
        // As SQLite gives them: an empty text is "", an empty blob a null pointer.
        const char* text(int column) const { return at(column).size > 0 ? bytesOf(column) : ""; }
        const char* blob(int column) const { return at(column).size > 0 ? bytesOf(column) : nullptr; }
        int bytes(int column) const { return at(column).size; }

    private:
        const char* bytesOf(int column) const { return m_rows->m_bytes.get() + at(column).offset; }
        const Value& at(int column) const { return m_rows->m_values[static_cast<size_t>(m_first + column)]; }
        const CapturedRows* m_rows;
        qsizetype m_first;
    };

private:
    void reserveBytes(size_t more);

    int m_columns;
    qsizetype m_capacity;
    qsizetype m_count = 0;
    qsizetype m_first = 0;
    std::unique_ptr<Value[]> m_values;
    size_t m_bytesCapacity;
    size_t m_bytesUsed = 0;
    std::unique_ptr<char[]> m_bytes;
};

// The values of one row (a Statement's current row or a CapturedRows::Row) read by column
// position. Every value reads as Qt's SQLite driver would give it, so the fields get exactly the
// records' fromMap values.
template <typename Source>
class RowCursor {
public:
    RowCursor(const Source& source, const ColumnNames& names) : m_source(source), m_names(names) {}

    int typeOf(int column) const { return m_source.type(column); }

    // The text readers take a cache of the column's texts where its values repeat (SharedTexts,
    // DayTexts); without one each value is built on its own.
    struct NoCache {};

    template <typename Cache = NoCache>
    QString required(int column, const char* name, Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        return string(column, type, cache);
    }

    template <typename Cache = NoCache>
    QString text(int column, const QString& fallback = QString(), Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        return type == SQLITE_NULL ? fallback : string(column, type, cache);
    }

    template <typename Cache = NoCache>
    std::optional<QString> optText(int column, Cache* cache = nullptr) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            return std::nullopt;
        return string(column, type, cache);
    }

    // A present value of that type as text.
    template <typename Cache = NoCache>
    QString string(int column, int type, Cache* cache = nullptr) const
    {
        if (type != SQLITE_TEXT)
            return nonText(column, type);
        const char* chars = m_source.text(column);
        const int size = m_source.bytes(column);
        if constexpr (std::is_same_v<Cache, NoCache>)
            return QString::fromUtf8(chars, size);
        else
            return cache->text(chars, size);
    }

    // A required text that is `same` when its bytes spell it (an update stamp equal to the
    // creation stamp), so that the two share one string.
    QString requiredOrSame(int column, const char* name, const QString& same) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        if (type != SQLITE_TEXT)
            return nonText(column, type);
        const auto* chars = reinterpret_cast<const unsigned char*>(m_source.text(column));
        const int size = m_source.bytes(column);
        if (same.size() == size) {
            const ushort* units = same.utf16();
            int at = 0;
            while (at < size && chars[at] < 0x80 && units[at] == chars[at])
                ++at;
            if (at == size)
                return same;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(chars), size);
    }

    // A required id or stamp (IdText, StampText), packed straight from the row's bytes.
    template <typename Packed>
    Packed packed(int column, const char* name) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_NULL)
            missing(name);
        if (type != SQLITE_TEXT)
            return Packed(nonText(column, type));
        return Packed::fromUtf8(m_source.text(column), m_source.bytes(column));
    }
    IdText id(int column, const char* name) const { return packed<IdText>(column, name); }
    StampText stamp(int column, const char* name) const { return packed<StampText>(column, name); }

    // A required stamp that is a copy of `same` (read from `sameColumn` of this row) when the two
    // columns hold the same text: an unchanged record's update stamp is its creation stamp.
    StampText stampOrSame(int column, const char* name, int sameColumn, const StampText& same) const
    {
        const int type = typeOf(column);
        if (type == SQLITE_TEXT && typeOf(sameColumn) == SQLITE_TEXT) {
            const int size = m_source.bytes(column);
            if (size == m_source.bytes(sameColumn)
                && (size == 0 || std::memcmp(m_source.text(column), m_source.text(sameColumn), size_t(size)) == 0))
                return same;
        }
        return stamp(column, name);
    }

    // A present value as a number: a stored number or a text that spells one; anything else
    // (NULL included) is a damaged value.
    double number(int column) const
    {
        const int type = typeOf(column);
        bool ok = true;
        double result = 0.0;
        switch (type) {
        case SQLITE_FLOAT:
            result = m_source.real(column);
            break;
        case SQLITE_INTEGER:
            result = static_cast<double>(m_source.whole(column));
            break;
        case SQLITE_TEXT:
            result = value(column, type).toDouble(&ok);
            break;
        default:
            ok = false;
            break;
        }
        if (!ok || !std::isfinite(result))
            damaged(column, "no es un número");
        return result;
    }

    double real(int column, double fallback = 0.0) const
    {
        return typeOf(column) == SQLITE_NULL ? fallback : number(column);
    }

    int integer(int column, int fallback = 0) const
    {
        if (typeOf(column) == SQLITE_NULL)
            return fallback;
        const double result = number(column);
        if (result != std::trunc(result) || result < double(INT_MIN) || result > double(INT_MAX))
            damaged(column, "no es un número entero");
        return static_cast<int>(result);
    }

    // Stored booleans are 1 or 0: true only for the value 1; NULL gives the fallback.
    bool flag(int column, bool fallback) const
    {
        return typeOf(column) == SQLITE_NULL ? fallback : number(column) == 1.0;
    }

    [[noreturn]] void damaged(int column, const char* what) const
    {
        Row::damaged(column >= 0 && size_t(column) < m_names.size() ? m_names[size_t(column)].constData() : "?", what);
    }

private:
    // The value as Qt's SQLite driver holds it (default numerical precision).
    QVariant value(int column, int type) const
    {
        switch (type) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(m_source.whole(column)));
        case SQLITE_FLOAT:
            return QVariant(m_source.real(column));
        case SQLITE_BLOB: {
            const char* data = m_source.blob(column);
            return QVariant(QByteArray(data, m_source.bytes(column)));
        }
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QVariant(string(column, type));
        }
    }

    [[noreturn]] static void missing(const char* name)
    {
        throw RecordError(QStringLiteral("Falta la columna requerida: ") + QLatin1String(name));
    }

    // A number stored where a text belongs reads as its text; bytes are a damaged value.
    QString nonText(int column, int type) const
    {
        if (type == SQLITE_BLOB)
            damaged(column, "no es un texto");
        return value(column, type).toString();
    }

    const Source& m_source;
    const ColumnNames& m_names;
};
} // namespace FastRows
