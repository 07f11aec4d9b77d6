// Memory manager on the C library heap.
#include "runtime/mem.h"
#include "runtime/log.h"

#include <malloc.h>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr char kMarker[5] = {'D', 'o', 'R', 'u', 'N'};
// The counters, and the test hook's countdown.
struct MemState {
  MEM_Statistics stats{};
  int32_t failCountdown = -1;  // MEM_FailAfter: successful calls left before the failure
};
MemState g;

// True when the hook asks this call to fail.
bool FailureInjected() {
  if (g.failCountdown < 0) return false;
  return g.failCountdown-- == 0;
}

// True when the bytes in front of p carry the marker. Under AddressSanitizer the
// bytes in front of a foreign heap block are a red zone; reading them would be
// reported, so such a block is recognised as foreign without reading.
bool HasMarker(const unsigned char* p) {
#if defined(__SANITIZE_ADDRESS__)
  if (__asan_region_is_poisoned(const_cast<unsigned char*>(p - MEM_HEADER_SIZE), MEM_HEADER_SIZE)) return false;
#endif
  return std::memcmp(p - MEM_HEADER_SIZE, kMarker, sizeof(kMarker)) == 0;
}

}  // namespace

void MEM_FailAfter(int32_t successes) { g.failCountdown = successes < 0 ? -1 : successes; }

uintptr_t MEM_CallerAddress(uintptr_t raw) { return (raw + MEM_HEADER_SIZE + 63) & ~uintptr_t{63}; }

void* GetMem(uint32_t size) {
  if (size == 0) {
    LOG_Error("GetMem with size=0");
    return nullptr;
  }
  void* raw = FailureInjected() ? nullptr : std::malloc(size_t{size} + MEM_EXTRA_SIZE);
  if (!raw) {
    LOG_Error("Getting mem for size %i", static_cast<int>(size));
    return nullptr;
  }
  auto* caller = reinterpret_cast<unsigned char*>(MEM_CallerAddress(reinterpret_cast<uintptr_t>(raw)));
  std::memcpy(caller - MEM_HEADER_SIZE, kMarker, sizeof(kMarker));
  std::memcpy(caller - sizeof(void*), &raw, sizeof(void*));

  int64_t usable = static_cast<int64_t>(malloc_usable_size(raw));
  g.stats.totalBytes += usable;
  g.stats.currentBytes += usable;
  if (g.stats.currentBytes > g.stats.peakBytes) g.stats.peakBytes = g.stats.currentBytes;
  g.stats.totalBlocks += 1;
  g.stats.currentBlocks += 1;
  if (g.stats.currentBlocks > g.stats.peakBlocks) g.stats.peakBlocks = g.stats.currentBlocks;
  return caller;
}

void MEM_ReportNoMemory(const char* what) { LOG_Error("Not enough memory for %s", what); }

void FreeMem(void* pointer) {
  if (!pointer) {
    LOG_Error("Freeing NULL pointer?");
    return;
  }
  auto* p = static_cast<unsigned char*>(pointer);
  void* raw = nullptr;
  if (HasMarker(p)) {
    std::memcpy(&raw, p - sizeof(void*), sizeof(void*));
    // Clear the marker so that a second free of the same block is not taken for ours.
    std::memset(p - MEM_HEADER_SIZE, 0, sizeof(kMarker));
  } else {
    raw = pointer;
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    LOG_Message("Free d'un punter no alineat by Dorun");
    if (address % 8) LOG_Message("Punter no alineat a 8");
    if (address % 16) LOG_Message("Punter no alineat a 16");
    if (address % 32) LOG_Message("Punter no alineat a 32");
    if (address % 64) LOG_Message("Punter no alineat a 64");
  }
  g.stats.currentBytes -= static_cast<int64_t>(malloc_usable_size(raw));
  g.stats.currentBlocks -= 1;
  std::free(raw);
}

void MemReport() {
  LOG_Message("Total Mem Allocated [%4lld pointers]= %8lld bytes", static_cast<long long>(g.stats.totalBlocks),
              static_cast<long long>(g.stats.totalBytes));
  LOG_Message("Max Mem Allocated   [%4lld pointers]= %8lld bytes", static_cast<long long>(g.stats.peakBlocks),
              static_cast<long long>(g.stats.peakBytes));
  LOG_Message("Mem Not Freed       [%4lld pointers]= %8lld bytes", static_cast<long long>(g.stats.currentBlocks),
              static_cast<long long>(g.stats.currentBytes));
}

MEM_Statistics MEM_GetStatistics() { return g.stats; }
