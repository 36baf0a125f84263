#pragma once

#include "providers/DatabaseJob.h"
#include "providers/TaveloProvider.h"

#include <QPointer>

#include <optional>

// The shapes shared by the store's write operations. Each starts its worker job at once and
// touches the store only if it still exists when the job has ended; a failed job throws to the
// caller before anything in the store changes.

// What a guarded delete's job answers: a refusal, or the list read back after the delete.
template <typename T> struct GuardOutcome {
    std::optional<QString> refusal;
    QList<T> reloaded;
};

template <typename T, typename Work> QCoro::Task<void> TaveloProvider::replaceList(QList<T>& list, Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob(std::move(work));
    QList<T> reloaded = co_await job;
    if (!self)
        co_return;
    list = std::move(reloaded);
    notify();
}

template <typename T, typename Work>
QCoro::Task<DeleteValidationResult> TaveloProvider::guardedDelete(QList<T>& list, Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob(std::move(work));
    GuardOutcome<T> outcome = co_await job;
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // The row is gone even when the store is not there to show it.
    if (self) {
        list = std::move(outcome.reloaded);
        notify();
    }
    co_return DeleteValidationResult::allow();
}

template <typename Work> QCoro::Task<void> TaveloProvider::writeThenLoadAll(Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob(std::move(work));
    co_await job;
    if (!self)
        co_return;
    auto load = loadAll();
    co_await std::move(load);
}

template <typename Work> QCoro::Task<void> TaveloProvider::writeThenNotify(Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = databaseJob(std::move(work));
    co_await job;
    if (self)
        notify();
}
