#pragma once

#include "core/platform/MemoryTuning.h"

#include <QThreadPool>

#include <utility>

// Frees a list from its end in steps, merging the freed blocks on this thread after each step.
// The program has one heap for every thread, and glibc merges freed small blocks at the next
// request for a large one, on whichever thread makes it: freed at once, a whole history's blocks
// were merged by the UI thread's next widget or paint while this thread was still freeing. A list
// that still shares its records with another copy frees nothing and is only dropped; anything
// else (a reload's result) is dropped whole.
template <typename List>
void freeInSteps(List& list)
{
    if constexpr (requires { list.isDetached(); }) {
        constexpr qsizetype step = 2048;
        if (list.isDetached()) {
            while (list.size() > step) {
                list.resize(list.size() - step);
                MemoryTuning::mergeFreedBlocks();
            }
        }
    }
    list = List();
    MemoryTuning::mergeFreedBlocks();
}

// Drops a list (or a reload's result holding lists) on the thread pool. When it was the last owner
// of tens of thousands of records (a model's copy of a list the store has replaced since), freeing
// them is no work for the UI thread. Pass it with std::exchange or std::move.
template <typename List>
void releaseOffThread(List old)
{
    if constexpr (requires { old.isEmpty(); }) {
        if (old.isEmpty())
            return;
    }
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { freeInSteps(old); });
}
