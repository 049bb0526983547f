#pragma once

// Miradesk keeps a window's pixels and chart images for as long as it runs,
// and a dashboard's network threads each allocate a little. With glibc's
// defaults, a large block freed once raises the threshold under which later
// large blocks come from the heap, where they leave holes the program keeps
// as resident memory, and every thread may get a heap of its own. Fixed
// thresholds and two heaps keep large blocks in mappings that are given back
// when freed. Call once, first thing in main; elsewhere it does nothing.
namespace HeapTuning {
// Blocks of this size or more get a mapping of their own.
constexpr int kLargeBlockBytes = 128 * 1024;
void apply();
} // namespace HeapTuning
