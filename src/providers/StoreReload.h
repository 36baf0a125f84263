#pragma once

#include "core/database/Sql.h"
#include "core/database/WorkerAnswer.h"
#include "providers/DatabaseJob.h"
#include "providers/GoneCopies.h"
#include "providers/OffThreadRelease.h"
#include "providers/StayReload.h"
#include "providers/TaveloProvider.h"

#include <QPointer>

#include <optional>
#include <type_traits>

// The shapes shared by the store's write operations. Each starts its worker job at once and
// touches the store only if it still exists when the job has ended; a failed job throws to the
// caller before anything in the store changes.

// The list a catalogue write of that record type replaces.
template <typename T> inline constexpr bool kNoStoreListFor = false;
template <typename T> constexpr StoreList storeListOf()
{
    if constexpr (std::is_same_v<T, Room>)
        return StoreList::Rooms;
    else if constexpr (std::is_same_v<T, Guest>)
        return StoreList::Guests;
    else if constexpr (std::is_same_v<T, UserModel>)
        return StoreList::Users;
    else if constexpr (std::is_same_v<T, StaffModel>)
        return StoreList::Staff;
    else if constexpr (std::is_same_v<T, ServiceModel>)
        return StoreList::Services;
    else if constexpr (std::is_same_v<T, SupplyModel>)
        return StoreList::Supplies;
    else if constexpr (std::is_same_v<T, ProductModel>)
        return StoreList::Products;
    else if constexpr (std::is_same_v<T, JobPositionModel>)
        return StoreList::JobPositions;
    else if constexpr (std::is_same_v<T, RolePermissionModel>)
        return StoreList::RolePermissions;
    else if constexpr (std::is_same_v<T, SeasonModel>)
        return StoreList::Seasons;
    else if constexpr (std::is_same_v<T, PlanModel>)
        return StoreList::Plans;
    else if constexpr (std::is_same_v<T, RateTariffModel>)
        return StoreList::RateTariffs;
    else if constexpr (std::is_same_v<T, CashClosing>)
        return StoreList::CashClosings;
    else
        static_assert(kNoStoreListFor<T>, "no store list holds this record type");
}

template <typename List> void TaveloProvider::releaseOnWorker(List old)
{
    // Freeing tens of thousands of records is work neither the UI thread nor the database
    // worker (still reading the next list) need do.
    if (m_holdingReleases) {
        m_heldReleases.push_back(OffThreadRelease::pending(std::move(old)));
        return;
    }
    releaseOffThread(std::move(old));
}

// What a guarded delete's job answers: a refusal, or the list read back after the delete.
template <typename T> struct GuardOutcome {
    std::optional<QString> refusal;
    QList<T> reloaded;
};

template <typename T> void TaveloProvider::announceReplaced()
{
    // The room counts are part of the day's figures.
    if constexpr (std::is_same_v<T, Room>)
        announce({StoreList::Rooms, StoreList::Figures});
    else
        announce({storeListOf<T>()});
}

template <typename T> QCoro::Task<T> TaveloProvider::awaitWrite(WorkerAnswer<T> job)
{
    QPointer<TaveloProvider> self(this);
    try {
        if constexpr (std::is_void_v<T>)
            co_await job;
        else
            co_return co_await job;
    } catch (const StaleRecord& stale) {
        if (self)
            dropStale(stale);
        throw;
    }
}

template <typename T, typename Work> QCoro::Task<void> TaveloProvider::replaceList(QList<T>& list, Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = awaitWrite(databaseJob(std::move(work)));
    QList<T> reloaded = co_await std::move(job);
    if (!self)
        co_return;
    list = std::move(reloaded);
    announceReplaced<T>();
}

template <typename T, typename Work>
QCoro::Task<DeleteValidationResult> TaveloProvider::guardedDelete(QList<T>& list, Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = awaitWrite(databaseJob(std::move(work)));
    GuardOutcome<T> outcome = co_await std::move(job);
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // The row is gone even when the store is not there to show it.
    if (self) {
        list = std::move(outcome.reloaded);
        announceReplaced<T>();
    }
    co_return DeleteValidationResult::allow();
}

template <typename Work>
QCoro::Task<void> TaveloProvider::writeThenReload(StayReload::Changes changes, Work work, WriteDoor door)
{
    QPointer<TaveloProvider> self(this);
    auto job = awaitWrite(databaseJob(std::move(work), door, true));
    co_await std::move(job);
    if (!self)
        co_return;
    auto reload = reloadAfterWrite(std::move(changes));
    co_await std::move(reload);
}

template <typename Work> QCoro::Task<void> TaveloProvider::writeThenNotify(Work work)
{
    QPointer<TaveloProvider> self(this);
    auto job = awaitWrite(databaseJob(std::move(work)));
    co_await std::move(job);
    if (self)
        notify();
}
