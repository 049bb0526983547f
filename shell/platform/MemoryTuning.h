#pragma once

// Miradesk runs one network thread per manager, dozens with a few dashboards
// open. glibc gives each thread that allocates its own heap arena, and the
// small, short-lived reply buffers then spread over all of them; two arenas
// keep the resident size close to what is really in use.
namespace MemoryTuning {
void limitAllocatorArenas();
}
