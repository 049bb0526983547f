/*
 * Caps glibc's malloc arenas at two; without glibc the call does nothing.
 */
#include "shell/platform/MemoryTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTuning {

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace MemoryTuning
