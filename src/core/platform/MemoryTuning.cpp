#include "core/platform/MemoryTuning.h"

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

} // namespace MemoryTuning
