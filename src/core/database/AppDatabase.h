#pragma once

#include "core/database/DatabaseError.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// The only holder of the SQLite connection. The connection is created, used and closed on
// one worker thread; every operation is posted there and awaited by the caller, so the UI
// thread never blocks on the database. A failed open caches nothing: the next request runs
// the whole opening sequence again.
class AppDatabase {
public:
    static AppDatabase& instance();

    // Ensures the database is open (runs the opening sequence on first use).
    QCoro::Task<void> database();
    // Full path of tavelo_database.db in the application-data folder; does not create it.
    static QString getDatabasePath();
    // Closes the connection; the next request reopens through the opening sequence.
    QCoro::Task<void> close();

    // Runs fn(connection) on the worker after making sure the database is open. Exceptions
    // thrown by fn (DatabaseError, RecordError …) reach the awaiting caller.
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>;

    // Runs fn on the worker without opening the database first (restore, close).
    template <typename F>
    auto runRaw(F fn) -> QFuture<std::invoke_result_t<F>>;

    // Worker-side helpers, valid only inside run()/runRaw() jobs.
    QSqlDatabase& openedConnection();
    void closeConnection();

private:
    AppDatabase();
    ~AppDatabase();
    void openSequence();
    void shutdown();

    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    // Touched only on the worker thread.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;
};

template <typename F>
auto AppDatabase::runRaw(F fn) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

template <typename F>
auto AppDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>
{
    using R = std::invoke_result_t<F, QSqlDatabase&>;
    auto future = runRaw([this, fn = std::move(fn)]() mutable -> R { return fn(openedConnection()); });
    if constexpr (std::is_void_v<R>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}
