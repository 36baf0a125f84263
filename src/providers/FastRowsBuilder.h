#pragma once

#include "providers/FastRowsReaders.h"
#include "providers/FastRowsStatement.h"
#include "providers/OffThreadRelease.h"

#include <QList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// A whole large table read with its records built on threads of their own while the worker steps
// the statement on: stepping SQLite and building the records' texts then take about the time of
// the slower of the two instead of both.
namespace FastRows {

// Batches of captured rows between the thread that steps a statement and the one that turns
// them into records. At most kBatchesInFlight exist: the stepping waits for one to come back
// when the records fall behind.
class BatchHandoff {
public:
    static constexpr qsizetype kBatchRows = 1024;

    explicit BatchHandoff(int columns) : m_columns(columns) {}

    // Stepping side.
    std::unique_ptr<CapturedRows> emptyBatch()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty() || m_made < kBatchesInFlight; });
        if (m_free.empty()) {
            ++m_made;
            return std::make_unique<CapturedRows>(m_columns, kBatchRows);
        }
        std::unique_ptr<CapturedRows> batch = std::move(m_free.back());
        m_free.pop_back();
        return batch;
    }
    void hand(std::unique_ptr<CapturedRows> batch)
    {
        batch->setFirst(m_handed);
        m_handed += batch->rows();
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
    void end()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // The records failed: stepping on is of no use.
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    // Rows handed so far.
    qsizetype handed() const { return m_handed; }

    // Converting side. nullptr once every batch has been taken and the stepping has ended. While
    // no batch is ready, `idle` is called for as long as it finds work.
    template <typename Idle>
    std::unique_ptr<CapturedRows> nextBatch(Idle idle)
    {
        std::unique_lock lock(m_mutex);
        while (m_full.empty() && !m_ended) {
            lock.unlock();
            const bool worked = idle();
            lock.lock();
            if (!worked)
                break;
        }
        m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty())
            return nullptr;
        std::unique_ptr<CapturedRows> batch = std::move(m_full.front());
        m_full.pop_front();
        return batch;
    }
    void giveBack(std::unique_ptr<CapturedRows> batch)
    {
        batch->clear();
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
    // A batch the converting side keeps rather than giving back: another may be made for it.
    void keep()
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_made;
        }
        m_changed.notify_all();
    }
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }

private:
    // Enough for two builders to have one each while the worker fills the next ones.
    static constexpr int kBatchesInFlight = 6;

    const int m_columns;
    qsizetype m_handed = 0; // stepping side only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CapturedRows>> m_full;
    std::vector<std::unique_ptr<CapturedRows>> m_free;
    int m_made = 0;
    bool m_ended = false;
    std::atomic<bool> m_stopped = false;
};

// Every row of `statement` captured and handed over in batches, until the rows end or the
// records have failed. Answers the failure of a step, if one failed.
std::exception_ptr stepInto(Statement& statement, BatchHandoff& handoff);

// A thread that builds records, named as such; false when none is to be had (Qt has said why).
bool startBuilder(QThread& thread);

// The first failure in table order among the records that builders built at once.
class FirstFailure {
public:
    // Whether a row at `row` or later is still worth building.
    bool before(qsizetype row) const { return row < m_row.load(std::memory_order_relaxed); }
    void keep(qsizetype row, std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        if (row < m_row.load(std::memory_order_relaxed)) {
            m_row.store(row, std::memory_order_relaxed);
            m_failure = std::move(failure);
        }
    }
    std::exception_ptr failure() const { return m_failure; }

private:
    std::mutex m_mutex;
    std::atomic<qsizetype> m_row = std::numeric_limits<qsizetype>::max();
    std::exception_ptr m_failure;
};

// How many threads build a large table's records: two where the processors leave room for them
// beside the worker, the UI thread and the one that faults the records' pages in.
int builderCount();

// What a table's read keeps beside each record it builds: nothing more.
struct NothingMore {
    void resize(qsizetype) {}
    template <typename T>
    void operator()(const T&, qsizetype)
    {
    }
};

// Every row of `statement` into `rows`, in table order: `expected` is the table's count just
// before, which gives each record its place, built there by whichever builder takes its batch
// (each builder has its own reader, as its text caches are its own). `kept` is sized with the
// places (resize) and called with each record built and its row, on the builder's thread. Rows
// past `expected` (a write between the count and the read) are built here once the builders are
// done, onto the end; places the table no longer fills are dropped. The first failure in table
// order is thrown, a record's before a later row's step.
template <typename Reader, typename T, typename Kept>
void buildInPlaces(Statement& statement, qsizetype expected, QList<T>& rows, Kept& kept)
{
    rows.resize(expected);
    kept.resize(expected);
    const ColumnNames names = namesOf(statement);
    BatchHandoff handoff(statement.columnCount());
    FirstFailure failure;
    // Batches that reach past the places: kept whole for this thread.
    std::mutex pastMutex;
    std::vector<std::unique_ptr<CapturedRows>> past;

    // A batch's rows into their places, until a row fails.
    const auto build = [&names, &failure, &handoff, &kept](Reader& reader, const CapturedRows& batch, T* places) {
        for (qsizetype at = 0; at < batch.rows(); ++at) {
            const qsizetype row = batch.first() + at;
            if (!failure.before(row))
                return;
            T& record = places[row];
            try {
                readOne(reader, RowCursor<CapturedRows::Row>(CapturedRows::Row(batch, at), names), record);
            } catch (...) {
                failure.keep(row, std::current_exception());
                handoff.stop();
                return;
            }
            kept(record, row);
        }
    };
    T* const places = rows.data();
    const auto builder = [&](Reader* reader) {
        // Lists the store replaces meanwhile are freed here while no rows are waiting.
        OffThreadRelease::FreeingWhileIdle freeing;
        while (std::unique_ptr<CapturedRows> batch = handoff.nextBatch([&freeing] { return freeing.freeSome(); })) {
            if (batch->first() + batch->rows() > expected) {
                {
                    const std::lock_guard lock(pastMutex);
                    past.push_back(std::move(batch));
                }
                handoff.keep();
                continue;
            }
            build(*reader, *batch, places);
            handoff.giveBack(std::move(batch));
        }
    };
    std::vector<std::unique_ptr<Reader>> readers;
    std::vector<std::unique_ptr<QThread>> builders;
    for (int made = 0; made < builderCount(); ++made) {
        readers.push_back(std::make_unique<Reader>(statement));
        builders.push_back(std::unique_ptr<QThread>(QThread::create(builder, readers.back().get())));
        if (!startBuilder(*builders.back())) {
            builders.pop_back();
            break;
        }
    }
    if (builders.empty()) {
        // Every record built here, as for a small read, rather than a worker left waiting for
        // batches that nothing takes.
        rows.clear();
        readHere<Reader>(statement, rows);
        kept.resize(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row)
            kept(rows.at(row), row);
        return;
    }
    const std::exception_ptr stepFailure = stepInto(statement, handoff);
    handoff.end();
    for (const std::unique_ptr<QThread>& thread : builders)
        thread->wait();
    const qsizetype stepped = handoff.handed();
    if (!failure.failure() && stepped != expected) {
        // The count no longer holds: the places follow the rows stepped, and the batches that
        // reach past the count are built here in table order.
        rows.resize(stepped);
        kept.resize(stepped);
        std::sort(past.begin(), past.end(), [](const auto& a, const auto& b) { return a->first() < b->first(); });
        Reader reader(statement);
        for (const std::unique_ptr<CapturedRows>& batch : past)
            build(reader, *batch, rows.data());
    }
    if (const std::exception_ptr recordFailure = failure.failure())
        std::rethrow_exception(recordFailure);
    if (stepFailure)
        std::rethrow_exception(stepFailure);
}

} // namespace FastRows
