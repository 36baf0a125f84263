#pragma once

#include <QThreadPool>

#include <utility>

// Drops a list on the thread pool. When it was the last owner of tens of thousands of records (a
// model's copy of a list the store has replaced since), freeing them is no work for the UI thread.
// Pass it with std::exchange or std::move.
template <typename List>
void releaseOffThread(List old)
{
    if (old.isEmpty())
        return;
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old = List(); });
}
