#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <utility>

// Work for the thread pool whose answer is taken out, not copied: it is kept in a box of its own
// rather than in the future's results, which stay with the future's watcher until the thread that
// awaited it deletes it (a list or an index the size of the history would be freed there).
// A plain object rather than a coroutine taking the work: GCC 12 mis-destroys the captures of a
// lambda handed by value to a coroutine inside a co_await expression.
//
//     PoolJob<Index> job([list] { return Index(list); });
//     co_await job.done();
//     Index index = job.take();
template <typename R>
class PoolJob {
public:
    template <typename F>
    explicit PoolJob(F work) : m_box(std::make_shared<std::optional<R>>())
    {
        m_done = QtConcurrent::run([box = m_box, work = std::move(work)]() mutable { box->emplace(work()); });
    }

    // Finished once the work has run; await it before take().
    QFuture<void> done() const { return m_done; }
    // The answer, moved out (once).
    R take() { return std::move(**m_box); }

private:
    std::shared_ptr<std::optional<R>> m_box;
    QFuture<void> m_done;
};
