#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "support/TestSupport.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Statements run on the database worker from a test, waiting for each to finish. Table names
// passed here come from the tests' own lists.
namespace SqlTest {

inline QList<QVariantMap> selectRows(const QString& sql, const QVariantList& binds = {})
{
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::select(db, sql, binds); }));
}

inline qint64 scalar(const QString& sql, const QVariantList& binds = {})
{
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::scalarInt(db, sql, binds); }));
}

inline void execute(const QString& sql, const QVariantList& binds = {})
{
    syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
}

inline void insertRow(const QString& table, const QVariantMap& row)
{
    syncAwait(testDatabase().run([table, row](QSqlDatabase& db) { Sql::insert(db, table, row); }));
}

inline qint64 countOf(const QString& table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
}

// Closes the connection and runs the whole opening sequence again.
inline void reopen()
{
    syncAwait(testDatabase().close());
    syncAwait(testDatabase().database());
}

} // namespace SqlTest
