#pragma once

#include "core/database/AppDatabase.h"
#include "core/database/WorkerAnswer.h"

#include <QFuture>
#include <QSqlDatabase>

// Runs fn(connection) on the database worker and answers its future, which the caller
// co_awaits; answers arrive in the order the worker finished them (WorkerAnswer). A plain
// function on purpose: GCC 12 mis-destroys the captures of a lambda handed by value to a
// coroutine (such as AppDatabase::run) inside a co_await expression.
template <typename F>
auto databaseJob(F fn)
{
    return inWorkerOrder(AppDatabase::instance().runRaw(
        [fn = std::move(fn)]() mutable { return fn(AppDatabase::instance().openedConnection()); }));
}
