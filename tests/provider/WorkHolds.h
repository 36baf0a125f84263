#pragma once

#include "ProviderFixture.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>

namespace ProviderFixture {

// Holds the database worker from `hold()` until released: jobs posted meanwhile queue behind it.
class WorkerHold {
public:
    WorkerHold() = default;
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    ~WorkerHold() { release(); }
    void hold()
    {
        if (!m_hold.isValid())
            m_hold = testDatabase().runRaw([this] {
                m_started.release();
                m_release.tryAcquire(1, TestWaits::kCeilingMs);
            });
    }
    // Holds, and returns once the worker is held: every job posted after it waits behind the hold.
    void holdNow()
    {
        hold();
        m_started.tryAcquire(1, TestWaits::kCeilingMs);
    }
    void release()
    {
        if (m_hold.isValid() && !m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    QSemaphore m_release;
    QSemaphore m_started;
    QFuture<void> m_hold;
    bool m_released = false;
};

// Occupies the worker as the history's read does from `holdNow()` until released: one long read
// that pauses again and again (as between two batches of rows) for the urgent jobs waiting.
class ReadHold {
public:
    ReadHold() = default;
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    ~ReadHold() { release(); }
    void holdNow()
    {
        if (m_hold.isValid())
            return;
        m_hold = testDatabase().runRaw(
            [this] {
                m_started.release();
                QDeadlineTimer ceiling(TestWaits::kCeilingMs);
                while (!m_release.tryAcquire(1, 1) && !ceiling.hasExpired())
                    AppDatabase::serveUrgentJobs();
            },
            JobPriority::Normal, JobCommit::Own, JobKind::Read);
        m_started.tryAcquire(1, TestWaits::kCeilingMs);
    }
    // Whether the read still runs.
    bool holding() const { return m_hold.isValid() && !m_hold.isFinished(); }
    void release()
    {
        if (m_hold.isValid() && !m_released) {
            m_released = true;
            m_release.release();
            m_hold.waitForFinished();
        }
    }

private:
    QSemaphore m_release;
    QSemaphore m_started;
    QFuture<void> m_hold;
    bool m_released = false;
};

// Keeps every thread of the pool busy from `hold()` until released: a password's hash, or the stays
// put in order, wait meanwhile.
class PoolHold {
public:
    PoolHold() = default;
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    ~PoolHold() { release(); }
    void hold()
    {
        if (m_threads > 0)
            return;
        m_threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_release.tryAcquire(1, TestWaits::kCeilingMs); });
    }
    void release()
    {
        m_release.release(m_threads);
        m_threads = 0;
    }

private:
    QSemaphore m_release;
    int m_threads = 0;
};

} // namespace ProviderFixture
