#pragma once

#include <QtGlobal>

class AppDatabase;
enum class JobPriority;
enum class JobCommit;
enum class JobKind;

// Whether the desk's session may write. A session's widgets can outlive it (a dialog left over
// the login screen, an answer that arrives late), so from a sign-out until the next sign-in the
// store runs the desk's jobs on a read-only connection: reads go on (the login screen, the
// reloads after the bot's bookings), a write fails with a message that nobody is signed in.
// Before the first sign-in no desk screen but the login screen is shown. StoreSession opens and
// closes it.
struct DeskWrites {
    bool closed = false;
};

// Who asks for a job: the desk's session (held by DeskWrites), or a door that writes with nobody
// signed in by design (the bot, the local API, the scheduled rate fetch).
enum class WriteDoor { Desk, Unattended };

// What the store and its parts share to reach the database they were handed. databaseJob(fn)
// runs fn(connection) on the database worker, only on the connection the store's last full load
// opened (`opened`, the store's own; 0 before any): a job of a store whose connection was closed
// or replaced since fails with DatabaseClosedError. The caller co_awaits the answer; answers
// arrive in the order the worker finished them (WorkerAnswer). Defined in providers/DatabaseJob.h,
// which the sources that post jobs include, so that this header stays light for the screens.
// The worker runs the jobs in the order stated in AppDatabase.h (above JobKind): a job posted here
// is a write (databaseJob, sharedWriteJob) unless posted as a read (readJob).
// The store's parts are made from the store's (a copy refers to the same connection and the same
// desk session).
class DatabaseUser {
public:
    DatabaseUser(const DatabaseUser&) = default;
    DatabaseUser& operator=(const DatabaseUser&) = delete;

protected:
    DatabaseUser(AppDatabase& database, const quint64& opened, DeskWrites& desk)
        : m_database(database), m_opened(opened), m_desk(desk)
    {
    }

    // A job that may write: it keeps its place among the writes (AppDatabase's job order).
    // `urgent`: a write someone waits on (JobPriority::Urgent).
    template <typename F> auto databaseJob(F fn, WriteDoor door = WriteDoor::Desk, bool urgent = false) const;
    // A job that only reads (JobKind::Read), which priority may move. `urgent`: a read someone waits
    // on (a write's reload, a sign-in), which goes before the normal reads and the history's.
    template <typename F> auto readJob(F fn, bool urgent = false) const;
    // A write that may share its transaction, and its commit, with the shared writes queued behind
    // it (JobCommit::Shared): bookings that arrive together are synced to disk once. Its answer still
    // comes only once it is stored. Urgent unless `urgent` is false.
    template <typename F> auto sharedWriteJob(F fn, WriteDoor door, bool urgent = true) const;

    AppDatabase& m_database;
    const quint64& m_opened;
    DeskWrites& m_desk;

private:
    template <typename F>
    auto postJob(F fn, WriteDoor door, JobPriority priority, JobCommit commit, JobKind kind) const;
};
