#pragma once

#include <QtGlobal>

class AppDatabase;

// What the store and its parts share to reach the database they were handed. databaseJob(fn)
// runs fn(connection) on the database worker, only on the connection the store's last full load
// opened (`opened`, the store's own; 0 before any): a job of a store whose connection was closed
// or replaced since fails with DatabaseClosedError. The caller co_awaits the answer; answers
// arrive in the order the worker finished them (WorkerAnswer). Defined in providers/DatabaseJob.h,
// which the sources that post jobs include, so that this header stays light for the screens.
// The store's parts are made from the store's (a copy refers to the same connection).
class DatabaseUser {
public:
    DatabaseUser(const DatabaseUser&) = default;
    DatabaseUser& operator=(const DatabaseUser&) = delete;

protected:
    DatabaseUser(AppDatabase& database, const quint64& opened) : m_database(database), m_opened(opened) {}

    template <typename F>
    auto databaseJob(F fn) const;

    AppDatabase& m_database;
    const quint64& m_opened;
};
