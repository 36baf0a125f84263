#include "core/platform/MemoryTuning.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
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

} // namespace MemoryTuning
