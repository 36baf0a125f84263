/*
 * Tracks which full load is the newest by a shared counter, and ignores calls from older
 * generations. Callers of settled() are answered when the newest one ends, or on destruction.
 */
#include "providers/StoreLoad.h"

#include <utility>

StoreLoad::~StoreLoad()
{
    answerWaiters();
}

quint64 StoreLoad::begin()
{
    // fetch_add gives the old value, so the first load gets 1.
    return m_newest->fetch_add(1, std::memory_order_relaxed) + 1;
}

void StoreLoad::started(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    m_running = true;
    m_phase = Phase::SignIn;
}

void StoreLoad::enter(quint64 generation, Phase phase)
{
    if (isCurrent(generation))
        m_phase = phase;
}

bool StoreLoad::end(quint64 generation)
{
    if (!isCurrent(generation))
        return false;
    // Cleared before the waiters are answered, so a settled() called from their continuations
    // finishes at once.
    m_running = false;
    m_phase = Phase::Idle;
    answerWaiters();
    return true;
}

QFuture<void> StoreLoad::settled()
{
    auto waiter = std::make_shared<QPromise<void>>();
    QFuture<void> future = waiter->future();
    waiter->start();
    if (m_running)
        m_waiters.push_back(std::move(waiter));
    else
        waiter->finish();
    return future;
}

void StoreLoad::answerWaiters()
{
    for (const std::shared_ptr<QPromise<void>>& waiter : std::exchange(m_waiters, {}))
        waiter->finish();
}
