#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class QThread;

// The store replaces lists of tens of megabytes on every full load and after every stay write.
// glibc hands out blocks above its mapping threshold (which it raises to at most 32 MB) as fresh
// mappings and unmaps them when freed, so each new list pays a page fault for every page it
// touches, and the heap hands memory back to the system as soon as a large list goes. The
// database worker's own arena cannot hold a block above 64 MB at all (forty years of stays are
// about 90 MB), so those would be mapped fresh every time too. One arena for every thread, with
// large blocks and the freed top of the heap kept, lets the next list reuse the pages of the
// last one. The heap also grows well ahead of its use, in large pages where the system gives
// them on request, so that the first load takes its memory a 2 MB page at a time.
// Call once at start, before the first load.
namespace MemoryTuning {

void keepLargeBlocksInHeap();

// glibc keeps the small blocks a thread frees aside and merges them only at the next request for a
// large block, on whichever thread makes it. After a list of tens of thousands of records was freed
// on the thread pool, that was the UI thread's next widget (tens of milliseconds at forty years of
// history). Call on the thread that freed them, right after, to merge them there.
void mergeFreedBlocks();

// Gives the system back the heap's free pages, wherever they lie (the kept top and the holes a
// freed list left). Costs a walk of the heap's free blocks (milliseconds): call it off the UI
// thread, once a burst of allocation of the history's size is over (a full load, a run of writes).
void giveBackFreePages();

// Memory the heap takes from the system is given a page only when the page is first written, and
// that fault costs far more than the write (on a virtual machine it is a trip to the host). A full
// load's records fill blocks of tens of megabytes taken before its rows are read: while it is kept,
// this faults their pages in on a thread of its own, from the start of each block, ahead of the
// thread that fills them, which then finds them in place. Pages already in place (a block reused
// from the heap) cost next to nothing. Where the system cannot do this, nothing happens.
class PagesFaultedAhead {
public:
    struct Block {
        const void* start;
        std::size_t size;
    };

    explicit PagesFaultedAhead(std::vector<Block> blocks);
    // Waits for the faulting to end.
    ~PagesFaultedAhead();
    PagesFaultedAhead(const PagesFaultedAhead&) = delete;
    PagesFaultedAhead& operator=(const PagesFaultedAhead&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace MemoryTuning
