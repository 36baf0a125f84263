#include "providers/DatabaseJob.h"

#include "core/database/Sql.h"

#include <QSqlQuery>

namespace {
// SQLite's primary result code for a write the connection may not make.
constexpr int kReadOnly = 8;
} // namespace

namespace DeskWritesRun {

void begin(QSqlDatabase& db)
{
    Sql::exec(db, QStringLiteral("PRAGMA query_only = 1"));
}

void end(QSqlDatabase& db) noexcept
{
    // The connection is the bot's and the next desk session's too: it is always given back
    // writable, whatever the job did.
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA query_only = 0"));
}

bool refusedWrite(const DatabaseError& error)
{
    return (error.code() & 0xff) == kReadOnly;
}

DatabaseError signedOutError(const QString& detail)
{
    return DatabaseError(QStringLiteral("No se guardó: la sesión se cerró. Inicie sesión de nuevo para hacer cambios."),
                         detail);
}

} // namespace DeskWritesRun
