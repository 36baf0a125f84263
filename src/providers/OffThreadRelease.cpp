#include "providers/OffThreadRelease.h"

#include "core/platform/MemoryTuning.h"

#include <QThreadPool>

#include <deque>
#include <mutex>
#include <utility>

namespace OffThreadRelease {

namespace {

// Records freed per step while a builder waits: a fraction of a millisecond, well within the
// time it waits for the next rows.
constexpr qsizetype kIdleStep = 64;
// Records freed per step on the pool, each step followed by merging the freed blocks.
constexpr qsizetype kPoolStep = 2048;

struct Handover {
    std::mutex mutex;
    std::deque<std::shared_ptr<Pending>> waiting;
    int builders = 0;
};

Handover& handover()
{
    static Handover instance;
    return instance;
}

void toPool(std::shared_ptr<Pending> pending)
{
    QThreadPool::globalInstance()->start([pending = std::move(pending)]() mutable {
        freeHere(*pending);
        pending.reset();
    });
}

} // namespace

void freeHere(Pending& pending)
{
    while (pending.freeSome(kPoolStep))
        MemoryTuning::mergeFreedBlocks();
    MemoryTuning::mergeFreedBlocks();
}

void hand(std::shared_ptr<Pending> pending)
{
    Handover& shared = handover();
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.builders > 0) {
            shared.waiting.push_back(std::move(pending));
            return;
        }
    }
    toPool(std::move(pending));
}

namespace {

void keep()
{
    Handover& shared = handover();
    const std::lock_guard lock(shared.mutex);
    ++shared.builders;
}

// Ends one keeping; answers everything still waiting when `all` or when it was the last.
std::vector<std::shared_ptr<Pending>> letGo(bool all)
{
    Handover& shared = handover();
    std::vector<std::shared_ptr<Pending>> left;
    const std::lock_guard lock(shared.mutex);
    if (--shared.builders == 0 || all) {
        left.assign(std::make_move_iterator(shared.waiting.begin()), std::make_move_iterator(shared.waiting.end()));
        shared.waiting.clear();
    }
    return left;
}

void toPool(std::vector<std::shared_ptr<Pending>> left)
{
    for (std::shared_ptr<Pending>& pending : left)
        toPool(std::move(pending));
}

} // namespace

FreeingWhileIdle::FreeingWhileIdle()
{
    keep();
}

FreeingWhileIdle::~FreeingWhileIdle()
{
    if (m_unmerged > 0)
        MemoryTuning::mergeFreedBlocks();
    toPool(letGo(true));
}

WaitingForBuilders::WaitingForBuilders()
{
    keep();
}

WaitingForBuilders::~WaitingForBuilders()
{
    if (m_kept)
        toPool(letGo(false));
}

std::vector<std::shared_ptr<Pending>> WaitingForBuilders::end()
{
    if (!std::exchange(m_kept, false))
        return {};
    return letGo(false);
}

bool FreeingWhileIdle::freeSome()
{
    Handover& shared = handover();
    std::shared_ptr<Pending> pending;
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.waiting.empty())
            return false;
        pending = std::move(shared.waiting.front());
        shared.waiting.pop_front();
    }
    // Only records are freed here, a step at a time and outside the lock; what is left goes back
    // first in line. A list's own block goes to the pool with the merging of the blocks freed
    // before it, which would otherwise fall to this thread's freeing of that one large block. This
    // thread still counts as a builder, so it cannot be missed by the last builder's hand-over.
    if (pending->recordsLeft() > kIdleStep) {
        pending->freeSome(kIdleStep);
        m_unmerged += kIdleStep;
        if (m_unmerged >= kPoolStep) {
            MemoryTuning::mergeFreedBlocks();
            m_unmerged = 0;
        }
        const std::lock_guard lock(shared.mutex);
        shared.waiting.push_front(std::move(pending));
    } else if (pending->shared()) {
        // Dropped here and now, so that the copy that shares it (often the next in line: a list
        // and the view of it) is found unshared and freed in steps in turn.
        pending->freeSome(0);
    } else {
        toPool(std::move(pending));
    }
    return true;
}

} // namespace OffThreadRelease
