#pragma once

#include <QFuture>
#include <QPromise>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The store's full loads, one in charge at a time. Each load has a generation; a load asked for
// while another runs supersedes it: the older one stops at its next wait, applies and announces
// nothing more, and its worker jobs not yet started skip their reading. Whoever asked for any of
// them is answered when the newest has ended, and only that one ends the loading.
class StoreLoad {
public:
    // What a load does, in order.
    enum class Phase {
        Idle,
        SignIn,   // the file opened; what signing in needs
        DayLists, // the guests, the day's stays and payments, the settings
        History,  // every stay and payment
        Tail,     // the backups, the timers, the background work
    };

    StoreLoad() = default;
    StoreLoad(const StoreLoad&) = delete;
    StoreLoad& operator=(const StoreLoad&) = delete;
    // Whoever still waits is let go (the store is going).
    ~StoreLoad();

    // A new generation, which supersedes the running load at once. It runs once started().
    quint64 begin();
    // That generation starts reading (when it is still the newest).
    void started(quint64 generation);
    // Whether that generation is still the newest.
    bool isCurrent(quint64 generation) const { return generation == m_newest->load(std::memory_order_relaxed); }
    // Whether a load runs (started and the newest not ended).
    bool isRunning() const { return m_running; }
    Phase phase() const { return m_phase; }
    void enter(quint64 generation, Phase phase);
    // That generation has ended (or was given up before it read anything): when it is the newest,
    // no load runs any more and the waiters are answered; answers whether it was.
    bool end(quint64 generation);

    // For a worker job of that generation: whether it is still worth doing when it starts (a
    // superseded load's queued reads return empty at once). Safe to ask from any thread.
    class Ticket {
    public:
        bool superseded() const { return m_newest->load(std::memory_order_relaxed) != m_generation; }

    private:
        friend class StoreLoad;
        Ticket(std::shared_ptr<const std::atomic<quint64>> newest, quint64 generation)
            : m_newest(std::move(newest)), m_generation(generation)
        {
        }
        std::shared_ptr<const std::atomic<quint64>> m_newest;
        quint64 m_generation;
    };
    Ticket ticket(quint64 generation) const { return Ticket(m_newest, generation); }

    // Finished once no load runs: at once when none does.
    QFuture<void> settled();

private:
    void answerWaiters();

    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
    bool m_running = false;
    Phase m_phase = Phase::Idle;
    std::vector<std::shared_ptr<QPromise<void>>> m_waiters;
};
