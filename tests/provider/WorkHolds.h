#pragma once

#include "ProviderFixture.h"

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
