#include "core/platform/MemoryTuning.h"

#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace MemoryTuning {

void keepLargeBlocksInHeap()
{
#if defined(__GLIBC__)
    // Above every list the store holds at forty years of history; the heap may keep twice that
    // unused at its top before it is trimmed.
    constexpr int mapThreshold = 256 * 1024 * 1024;
    constexpr int trimThreshold = 512 * 1024 * 1024;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, mapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    // The heap grows ahead by the room one large list takes, and that room is asked for in
    // large pages: the first load fills it with a fault per 2 MB instead of one per 4 KB (on a
    // virtual machine each fault is a trip to the host). Only address space is reserved here; a
    // page is taken when first written.
    constexpr size_t growAhead = 256 * 1024 * 1024;
    mallopt(M_TOP_PAD, growAhead);
    const struct mallinfo2 before = mallinfo2();
    // A block larger than the heap's free top makes it grow now, by the block and the room ahead.
    void* block = std::malloc(before.keepcost + 64 * 1024);
    if (!block)
        return;
    constexpr uintptr_t largePage = 2 * 1024 * 1024;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + largePage - 1) & ~(largePage - 1);
    std::free(block);
    const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(largePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

void mergeFreedBlocks()
{
#if defined(__GLIBC__)
    // A request above the small-block sizes merges the blocks kept aside and sorts the freed ones;
    // the pointer is volatile so that the request is not optimised away.
    void* volatile block = std::malloc(64 * 1024);
    std::free(block);
#endif
}

void giveBackFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

// Faults in the whole pages within the block, in one request to the system.
void faultIn(const PagesFaultedAhead::Block& block)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block.start) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block.start) + block.size) & ~(page - 1);
    // Writes nothing: a page already in place is left as it is, a new one is faulted in as a write
    // would. A system without this request refuses it, and the pages come with their first write.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    static_cast<void>(block);
#endif
}

} // namespace

PagesFaultedAhead::PagesFaultedAhead(std::vector<Block> blocks)
    : m_thread(QThread::create([blocks = std::move(blocks)] {
          for (const Block& block : blocks)
              faultIn(block);
      }))
{
    m_thread->setObjectName(QStringLiteral("tavelo-pages"));
    m_thread->start();
}

PagesFaultedAhead::~PagesFaultedAhead()
{
    m_thread->wait();
}

} // namespace MemoryTuning
