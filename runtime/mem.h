// Memory manager: 64-byte aligned blocks marked "DoRuN" so that they are
// recognised when freed, with allocation statistics for the end-of-run report.
// This is a 64-bit program, so the header in front of a block holds the marker
// and the whole 8-byte raw address: 13 bytes, and every raw block is 77 bytes
// longer than asked for (13 in front at least, up to 63 more for alignment).
// Depends on: log.h.
#pragma once
#include <cstdint>
#include <new>
#include <utility>

constexpr uintptr_t MEM_HEADER_SIZE = 13;  // marker (5) + raw address (8)
constexpr uintptr_t MEM_EXTRA_SIZE = MEM_HEADER_SIZE + 64;

// Allocates at least size bytes aligned to 64; null (with an error box) for 0 or
// when the heap is exhausted. The memory is not cleared.
void* GetMem(uint32_t size);
// Out of memory is handled one way: raw blocks come from GetMem, objects from
// MEM_New, and both answer null with an error box; the caller gives up its
// step. MEM_New makes a T with new, without exceptions; `what` names it in
// the box ("Not enough memory for <what>").
void MEM_ReportNoMemory(const char* what);
template <class T, class... Args>
T* MEM_New(const char* what, Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!object) MEM_ReportNoMemory(what);
  return object;
}
// Frees a block from GetMem or from the plain heap (malloc); null is an error.
void FreeMem(void* pointer);
// Writes the three statistics lines to the log. Called at the end of a run.
void MemReport();

// Test hook: after `successes` more successful calls, the next GetMem fails as
// if the heap were exhausted (reported like a real failure), once; a negative
// count switches the hook off.
void MEM_FailAfter(int32_t successes);

// Where GetMem places the caller's block inside a raw block at `raw`.
uintptr_t MEM_CallerAddress(uintptr_t raw);

// The six counters, in bytes as the heap reports them (usable sizes).
struct MEM_Statistics {
  int64_t totalBytes, currentBytes, peakBytes;
  int64_t totalBlocks, currentBlocks, peakBlocks;
};
// A copy of the counters (tests read them).
MEM_Statistics MEM_GetStatistics();
