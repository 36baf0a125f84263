#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/DatabaseError.h"
#include "providers/DatabaseUser.h"

#include <utility>

// Worker side: a desk job posted while the desk's writes are closed runs with the connection
// read-only (SQLite's query_only), so that whatever it tries to write is refused by the database
// itself, whichever statement it is. The refusal reaches the caller as signedOutError().
namespace DeskWritesRun {
void begin(QSqlDatabase& db);
void end(QSqlDatabase& db) noexcept;
// The error a refused write of a closed session throws: not a lost file.
DatabaseError signedOutError(const QString& detail = QString());
bool refusedWrite(const DatabaseError& error);
} // namespace DeskWritesRun

// A plain call that returns the job's future on purpose: GCC 12 mis-destroys the captures of a
// lambda handed by value to a coroutine (such as AppDatabase::run) inside a co_await expression.
template <typename F> auto DatabaseUser::databaseJob(F fn, WriteDoor door, bool urgent) const
{
    return postJob(std::move(fn), door, urgent ? JobPriority::Urgent : JobPriority::Normal, JobCommit::Own,
                   JobKind::Write);
}

template <typename F> auto DatabaseUser::readJob(F fn, bool urgent) const
{
    return postJob(std::move(fn), WriteDoor::Desk, urgent ? JobPriority::Urgent : JobPriority::Normal, JobCommit::Own,
                   JobKind::Read);
}

template <typename F> auto DatabaseUser::sharedWriteJob(F fn, WriteDoor door, bool urgent) const
{
    return postJob(std::move(fn), door, urgent ? JobPriority::Urgent : JobPriority::Normal, JobCommit::Shared,
                   JobKind::Write);
}

template <typename F>
auto DatabaseUser::postJob(F fn, WriteDoor door, JobPriority priority, JobCommit commit, JobKind kind) const
{
    const bool readOnly = door == WriteDoor::Desk && m_desk.closed;
    // A write refused by a closed session keeps to itself.
    if (readOnly)
        commit = JobCommit::Own;
    return m_database.jobFor(m_opened, [readOnly, fn = std::move(fn)](QSqlDatabase& db) mutable {
        if (!readOnly)
            return fn(db);
        struct Scope {
            QSqlDatabase& db;
            ~Scope() { DeskWritesRun::end(db); }
        };
        DeskWritesRun::begin(db);
        Scope scope{db};
        try {
            return fn(db);
        } catch (const DatabaseError& error) {
            if (DeskWritesRun::refusedWrite(error))
                throw DeskWritesRun::signedOutError(error.detail());
            throw;
        }
    }, priority, commit, kind);
}
