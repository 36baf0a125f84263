#pragma once

#include "core/database/DatabaseError.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Small helpers for statements on the worker's connection. Every value is bound; table and
// column names come only from our own code. All of them throw DatabaseError on failure.
// A write that names a record the file no longer holds as the caller knew it: gone (removed by
// another program or another desk meanwhile), or in a state that no longer allows the write.
// Nothing of the write is stored. message() tells the user; table() and id() name the record, so
// that the store drops its copy (or reads it again).
class StaleRecord : public DatabaseError {
public:
    StaleRecord(QString table, QString id, const QString& message)
        : DatabaseError(message, table + QLatin1Char(' ') + id), m_table(std::move(table)), m_id(std::move(id))
    {
    }
    const QString& table() const { return m_table; }
    const QString& id() const { return m_id; }

private:
    QString m_table;
    QString m_id;
};

// The record is gone from the file: "<the record> ya no existe".
class RecordGone : public StaleRecord {
public:
    RecordGone(const QString& table, const QString& id);
};

namespace Sql {

// The one rule for a write that names one record by its id: when it changed no row, the record is
// gone (RecordGone) and the write fails. Answers `rows` otherwise.
int requireChanged(int rows, const QString& table, const QString& id);
// Throws RecordGone unless `table` holds the row `id` now (inside the caller's transaction).
void requireRecord(const QSqlDatabase& db, const QString& table, const QString& id);

QSqlQuery prepare(const QSqlDatabase& db, const QString& sql);
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// Every row as a column-name map.
QList<QVariantMap> select(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The first column of the first row as a whole number; 0 when there is no row or it is NULL.
qint64 scalarInt(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
double scalarReal(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// INSERT (or INSERT OR REPLACE) of a row form; answers the new row id.
qint64 insert(const QSqlDatabase& db, const QString& table, const QVariantMap& row, bool orReplace = false);
// UPDATE of every column of the row form where keyColumn equals the row's value; answers rows changed,
// at least one (requireChanged).
int update(const QSqlDatabase& db, const QString& table, const QVariantMap& row, const QString& keyColumn = "id");
// DELETE by id; answers rows deleted, at least one (requireChanged).
int removeById(const QSqlDatabase& db, const QString& table, const QString& id);

// A statement that meets a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB) leaves a note on its thread
// naming its connection (an SQLite handle), whether or not its error reaches the end of the job: the
// database stops writing to that file. The helpers here note their failures; readers that step
// statements themselves call noteFailure.
void noteFailure(const void* connection, int code);
bool damageMetOn(const void* connection);
void forgetDamage();
// A statement or commit the database itself turned back on this thread (its commit gate) fails
// with `code` (SQLITE_CORRUPT for a file found damaged, SQLITE_BUSY while it is still being checked).
void setRefusalCode(int code);

// Rolls back unless commit() was called. Inside a shared transaction (SharedTransaction) it is a
// savepoint of it instead: commit() keeps its writes for that transaction's commit, and a rollback
// undoes its writes alone. BEGIN and COMMIT run as statements, so that a failed commit keeps
// SQLite's code (a full disk, another program's lock) as every other statement does.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase& m_db;
    bool m_done = false;
    bool m_savepoint = false;
};

// On the worker, while several jobs' writes share one transaction: every Transaction made meanwhile
// on this thread is a savepoint of it.
class SharedTransaction {
public:
    SharedTransaction();
    ~SharedTransaction();
    SharedTransaction(const SharedTransaction&) = delete;
    SharedTransaction& operator=(const SharedTransaction&) = delete;
};

} // namespace Sql
