#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>
#include <type_traits>
#include <utility>

// A database job's future, awaited in the order the worker finished the jobs. QCoro's own awaiter
// goes on at once when the future has already finished, which can overtake an earlier job whose
// finish still waits in the event queue: a search typed and then cleared could end showing the
// typed search's answer. This one always goes on from the event queue, behind every answer the
// one worker gave before it.
template <typename T>
class WorkerAnswer {
public:
    WorkerAnswer() = default;
    explicit WorkerAnswer(QFuture<T> future) : m_future(std::move(future)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(m_future);
    }
    // The job's result; its exception, when it threw, is thrown here.
    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished();
        else
            return m_future.result();
    }

private:
    QFuture<T> m_future;
};

template <typename T>
WorkerAnswer<T> inWorkerOrder(QFuture<T> future)
{
    return WorkerAnswer<T>(std::move(future));
}
