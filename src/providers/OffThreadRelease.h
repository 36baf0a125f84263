#pragma once

#include "models/DayRows.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>
#include <utility>

namespace OffThreadRelease {

// Something to free a part at a time.
class Pending {
public:
    virtual ~Pending() = default;
    // Frees up to `records` more of it (all of it when it has no parts); false once it is gone.
    virtual bool freeSome(qsizetype records) = 0;
    // How many records freeSome() may still free one by one: those of a list no other copy shares.
    // The rest (the list's own block, a shared list, anything else) goes at once.
    virtual qsizetype recordsLeft() const = 0;
    // A list another copy still shares: dropping it frees nothing.
    virtual bool shared() const = 0;
};

template <typename List>
class PendingList final : public Pending {
public:
    explicit PendingList(List list) : m_list(std::move(list)) {}
    bool freeSome(qsizetype records) override
    {
        if constexpr (requires { m_list.isDetached(); }) {
            if (m_list.isDetached() && m_list.size() > records) {
                m_list.resize(m_list.size() - records);
                return true;
            }
        }
        m_list = List();
        return false;
    }
    qsizetype recordsLeft() const override
    {
        if constexpr (requires { m_list.isDetached(); })
            return m_list.isDetached() ? m_list.size() : 0;
        else
            return 0;
    }
    bool shared() const override
    {
        if constexpr (requires { m_list.isDetached(); })
            return !m_list.isDetached();
        else
            return false;
    }

private:
    List m_list;
};

// To the thread that builds the records of a large read, when one does (FreeingWhileIdle):
// it frees it in the moments it waits for rows, so that its next records reuse the freed blocks
// at once. Otherwise, and for what that thread has not freed when its read ends, to the thread
// pool, which frees it with freeHere. A pool thread freeing a history's records while
// another thread builds the next ones slows both: they contend for the one heap.
void hand(std::shared_ptr<Pending> pending);

// Kept by a thread that builds records for as long as it does so. When it ends, what it has not
// freed goes to the pool.
class FreeingWhileIdle {
public:
    FreeingWhileIdle();
    ~FreeingWhileIdle();
    FreeingWhileIdle(const FreeingWhileIdle&) = delete;
    FreeingWhileIdle& operator=(const FreeingWhileIdle&) = delete;

    // Frees one small step of what was handed over; false when nothing is waiting.
    bool freeSome();

private:
    // Records freed since the blocks were last merged, as freeHere merges them: here, rather
    // than on the next thread to ask for a large block (the UI thread's next paint).
    qsizetype m_unmerged = 0;
};

// Kept by a full load from start to end, so that what it replaces before its next read's builder
// has started waits for that builder rather than going to the pool at once.
class WaitingForBuilders {
public:
    WaitingForBuilders();
    ~WaitingForBuilders();
    WaitingForBuilders(const WaitingForBuilders&) = delete;
    WaitingForBuilders& operator=(const WaitingForBuilders&) = delete;

    // Ends the wait now. When nothing else keeps things waiting, answers what is still waiting,
    // for the caller to free (with freeHere); otherwise nothing.
    std::vector<std::shared_ptr<Pending>> end();

private:
    bool m_kept = true;
};

// Frees it on the calling thread in steps, merging the freed blocks after each step. The program
// has one heap for every thread, and glibc merges freed small blocks at the next request for a
// large one, on whichever thread makes it: freed at once, a whole history's blocks were merged by
// the UI thread's next widget or paint while this thread was still freeing. A list that still
// shares its records with another copy frees nothing and is only dropped; anything else (a
// reload's result) is dropped whole.
void freeHere(Pending& pending);

template <typename T>
std::shared_ptr<Pending> pending(DayRows<T> rows);

template <typename List>
std::shared_ptr<Pending> pending(List list)
{
    // A view of a list held in day blocks (the directory's rows) frees what its list frees.
    if constexpr (requires { std::move(list).releaseDays(); })
        return pending(std::move(list).releaseDays());
    else
        return std::make_shared<PendingList<List>>(std::move(list));
}

// A list held in day blocks: its blocks are dropped on the thread that frees it, then the array of
// the full read its rows came from is freed like any list (in steps when no other copy shares it).
template <typename T>
class PendingDayRows final : public Pending {
public:
    explicit PendingDayRows(DayRows<T> rows) : m_rows(std::move(rows)) {}
    bool freeSome(qsizetype records) override { return read().freeSome(records); }
    qsizetype recordsLeft() const override { return read().recordsLeft(); }
    bool shared() const override { return read().shared(); }

private:
    PendingList<QList<T>>& read() const
    {
        if (!m_read)
            m_read.emplace(std::move(m_rows).releaseRows());
        return *m_read;
    }
    mutable DayRows<T> m_rows;
    mutable std::optional<PendingList<QList<T>>> m_read;
};

template <typename T>
std::shared_ptr<Pending> pending(DayRows<T> rows)
{
    return std::make_shared<PendingDayRows<T>>(std::move(rows));
}

} // namespace OffThreadRelease

// Drops a list (or a reload's result holding lists) off the UI thread (OffThreadRelease::hand).
// When it was the last owner of tens of thousands of records (a model's copy of a list the store
// has replaced since), freeing them is no work for the UI thread. Pass it with std::exchange or
// std::move.
template <typename List>
void releaseOffThread(List old)
{
    // A view that shows no row may still hold the last copy of the list it viewed.
    if constexpr (requires { std::move(old).releaseDays(); }) {
        releaseOffThread(std::move(old).releaseDays());
        return;
    } else if constexpr (requires { old.isEmpty(); }) {
        if (old.isEmpty())
            return;
    }
    OffThreadRelease::hand(OffThreadRelease::pending(std::move(old)));
}
