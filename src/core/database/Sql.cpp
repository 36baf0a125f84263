/*
 * Runs SQL for its callers and reports failure by throwing. Statements pass through prepare and
 * exec, which hand a driver error to fail; that logs the detail and throws DatabaseError with a
 * sentence for the user. Updates and deletes by key also check the row count, so a vanished record
 * ends in RecordGone rather than a silent no-op. The damage mark, the refusal code and the
 * shared-transaction count are kept per thread, so they must be set and read on the thread that
 * runs the statements.
 */
#include "core/database/Sql.h"

#include "core/database/SqliteHandle.h"
#include "core/platform/LogCategories.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

namespace {

// What the user reads when a record a write names is gone.
QString goneText(const QString& table)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("reservations"), QStringLiteral("La reservación")},
        {QStringLiteral("guests"), QStringLiteral("El huésped")},
        {QStringLiteral("rooms"), QStringLiteral("La habitación")},
        {QStringLiteral("users"), QStringLiteral("El usuario")},
        {QStringLiteral("staff"), QStringLiteral("El empleado")},
        {QStringLiteral("services"), QStringLiteral("El servicio")},
        {QStringLiteral("supplies"), QStringLiteral("El insumo")},
        {QStringLiteral("products"), QStringLiteral("El producto")},
        {QStringLiteral("job_positions"), QStringLiteral("El cargo")},
        {QStringLiteral("role_permissions"), QStringLiteral("El rol")},
        {QStringLiteral("seasons"), QStringLiteral("La temporada")},
        {QStringLiteral("plans"), QStringLiteral("El plan")},
        {QStringLiteral("rate_tariffs"), QStringLiteral("La tarifa")},
        {QStringLiteral("properties"), QStringLiteral("La propiedad")},
        {QStringLiteral("reservation_companions"), QStringLiteral("El acompañante")},
        {QStringLiteral("reservation_vehicles"), QStringLiteral("El vehículo")},
    };
    // A table without an entry, such as equipment, gets the general "El registro ya no existe".
    return names.value(table, QStringLiteral("El registro")) +
           QStringLiteral(" ya no existe (se eliminó desde otro puesto o programa); no se guardó nada.");
}

} // namespace

RecordGone::RecordGone(const QString& table, const QString& id) : StaleRecord(table, id, goneText(table)) {}

namespace Sql {

namespace {
// Holds one address, used for comparison only. Damage on a second connection of the same thread
// replaces the first.
thread_local const void* t_damagedConnection = nullptr;
thread_local int t_refusalCode = SQLITE_CORRUPT;

// Must run before another call on the same connection, because SQLite's extended code describes
// only the latest one.
[[noreturn]] void fail(const QSqlDatabase& db, const QSqlError& error, const QString& sql)
{
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("error desconocido");
    // Qt's SQLite driver gives the result code as the native error code.
    bool numeric = false;
    int code = error.nativeErrorCode().toInt(&numeric);
    // The low byte of a SQLite code is its primary code. A commit hook refusal is 531, and 531 &
    // 0xff is 19, SQLITE_CONSTRAINT; a UNIQUE violation (2067) also gives 19, so the extended code
    // has to tell them apart.
    sqlite3* connection = sqliteHandle(db);
    // A statement or commit the database's gate turned back (see AppDatabase) fails for the gate's
    // reason, not as a broken rule.
    if (numeric && connection &&
        ((code & 0xff) == SQLITE_AUTH ||
         ((code & 0xff) == SQLITE_CONSTRAINT && sqlite3_extended_errcode(connection) == SQLITE_CONSTRAINT_COMMITHOOK)))
        code = t_refusalCode;
    // Comes after the substitution, so a refusal is noted under the gate's code.
    if (numeric)
        noteFailure(connection, code);
    const QString detail = text + QStringLiteral(" [") + sql.left(120) + QLatin1Char(']');
    // The user sees a plain sentence; the statement and the driver's text go only to the log.
    qCWarning(lcDatabase()).noquote() << "Database error:" << detail;
    throw DatabaseError(DatabaseErrors::userText(numeric ? code : 0, text), detail, numeric ? code : 0);
}

// Only an invalid QVariant means NULL. Qt would also write a null QString as NULL, which would
// turn a record's unset text field into a NOT NULL violation; it is written as '' instead.
void bindAll(QSqlQuery& query, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& value = binds.at(i);
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.bindValue(i, QString(QLatin1String("")));
        else
            query.bindValue(i, value);
    }
}
} // namespace

void noteFailure(const void* connection, int code)
{
    if (connection && DatabaseErrors::damaged(code))
        t_damagedConnection = connection;
}

void setRefusalCode(int code)
{
    t_refusalCode = code;
}

bool damageMetOn(const void* connection)
{
    return connection && t_damagedConnection == connection;
}

// Until this runs, a new connection that happens to get the same address would count as damaged
// too.
void forgetDamage()
{
    t_damagedConnection = nullptr;
}

QSqlQuery prepare(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    // Rows are not cached, so a caller can only step forward with next().
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(db, query.lastError(), sql);
    return query;
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = prepare(db, sql);
    bindAll(query, binds);
    if (!query.exec())
        fail(db, query.lastError(), sql);
    return query;
}

// Rows are keyed by column name: if a join yields two columns called id, the later one overwrites
// the first, so such columns need aliases.
QList<QVariantMap> select(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = exec(db, sql, binds);
    QList<QVariantMap> rows;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names << record.fieldName(i);
    while (query.next()) {
        QVariantMap row;
        for (int i = 0; i < columns; ++i)
            row.insert(names.at(i), query.value(i));
        rows << std::move(row);
    }
    // next() returns false both at the end and on an error. Without this check a partly read
    // result would pass for a complete one.
    if (query.lastError().isValid())
        fail(db, query.lastError(), sql);
    return rows;
}

// No row and NULL both give 0, as with SUM over an empty table, so the caller cannot tell them
// from a stored zero.
qint64 scalarInt(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = exec(db, sql, binds);
    if (!query.next() || query.value(0).isNull())
        return 0;
    return query.value(0).toLongLong();
}

double scalarReal(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery query = exec(db, sql, binds);
    if (!query.next() || query.value(0).isNull())
        return 0.0;
    return query.value(0).toDouble();
}

// One pass over the map keeps columns, marks and values in step: {id: 7, name: "A"} becomes INSERT
// INTO t (id,name) VALUES (?,?). Only values are bound; table and column names go into the text as
// they are.
qint64 insert(const QSqlDatabase& db, const QString& table, const QVariantMap& row, bool orReplace)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    const QString sql = QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                            .arg(orReplace ? QStringLiteral("INSERT OR REPLACE") : QStringLiteral("INSERT"), table,
                                 columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QSqlQuery query = exec(db, sql, values);
    return query.lastInsertId().toLongLong();
}

// The row must contain keyColumn; without it the WHERE value is NULL, nothing matches and
// RecordGone is thrown. Columns not in the row keep their values. SQLite counts matched rows, so
// saving identical values still passes.
int update(const QSqlDatabase& db, const QString& table, const QVariantMap& row, const QString& keyColumn)
{
    QStringList sets;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        values << it.value();
    }
    values << row.value(keyColumn);
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QStringLiteral(", ")), keyColumn);
    return requireChanged(exec(db, sql, values).numRowsAffected(), table, row.value(keyColumn).toString());
}

int removeById(const QSqlDatabase& db, const QString& table, const QString& id)
{
    return requireChanged(exec(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id}).numRowsAffected(),
                          table, id);
}

// Qt reports -1 when the count is unknown, which is also treated as gone.
int requireChanged(int rows, const QString& table, const QString& id)
{
    if (rows <= 0)
        throw RecordGone(table, id);
    return rows;
}

// The answer holds only for this moment, unless the check and the write relying on it share a
// transaction.
void requireRecord(const QSqlDatabase& db, const QString& table, const QString& id)
{
    if (!exec(db, QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id}).next())
        throw RecordGone(table, id);
}

namespace {
// A count, not a flag, so scopes can nest: 2 drops to 1 when the inner one ends, and sharing stays
// on.
thread_local int t_shared = 0;
const QString kSavepoint = QStringLiteral("own_writes");
} // namespace

SharedTransaction::SharedTransaction()
{
    ++t_shared;
}

SharedTransaction::~SharedTransaction()
{
    --t_shared;
}

// BEGIN fails inside an open transaction, hence the savepoint when one is shared. The choice is
// stored so that the end matches the start.
Transaction::Transaction(QSqlDatabase& db) : m_db(db), m_savepoint(t_shared > 0)
{
    exec(m_db, m_savepoint ? QStringLiteral("SAVEPOINT ") + kSavepoint : QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (!m_savepoint) {
        m_db.rollback();
        return;
    }
    try {
        // ROLLBACK TO undoes the writes but leaves the savepoint open; RELEASE then removes it.
        exec(m_db, QStringLiteral("ROLLBACK TO ") + kSavepoint);
        exec(m_db, QStringLiteral("RELEASE ") + kSavepoint);
    } catch (const DatabaseError&) {
        // Logged; the shared transaction's owner finds it ended and answers for every write in it.
    }
}

void Transaction::commit()
{
    exec(m_db, m_savepoint ? QStringLiteral("RELEASE ") + kSavepoint : QStringLiteral("COMMIT"));
    // Reached only on success: if the statement throws, the destructor still rolls back. After a
    // RELEASE the writes still depend on the outer commit.
    m_done = true;
}

} // namespace Sql
