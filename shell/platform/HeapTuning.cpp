#include "shell/platform/HeapTuning.h"

// Any C library header says whether this is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapTuning {

void apply()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace HeapTuning
