// The instruction sets the fast loops use, and the choosers of the modules
// that have them.
#include "runtime/simd.h"
#include "platform/sys.h"

#include <atomic>

namespace {

constexpr int kMaxChoosers = 16;

// The one place where the build's instruction set is asked: SSE2 is part of
// every x86-64 processor, so a build for one has it.
#if defined(__SSE2__)
constexpr SIMD_Set kBuildSet = SIMD_SSE2;
#else
constexpr SIMD_Set kBuildSet = SIMD_PLAIN;
#endif

// What the processor offers, found once.
SIMD_Set Offered() {
  static const SIMD_Set offered = SYS_CpuHasAvx2() ? SIMD_AVX2 : kBuildSet;
  return offered;
}

// The set in use and the registered choosers; local statics, so that choosers
// registered by initialisers of other files find them ready.
struct Choice {
  std::atomic<SIMD_Set> inUse{Offered()};
  SIMD_Chooser choosers[kMaxChoosers] = {};
  int count = 0;
};

Choice& TheChoice() {
  static Choice choice;
  return choice;
}

}  // namespace

bool SIMD_AddChooser(SIMD_Chooser choose) {
  Choice& c = TheChoice();
  if (c.count < kMaxChoosers) c.choosers[c.count++] = choose;
  choose(c.inUse.load(std::memory_order_relaxed));
  return true;
}

SIMD_Set SIMD_InUse() { return TheChoice().inUse.load(std::memory_order_relaxed); }

bool SIMD_Avx2() { return SIMD_InUse() == SIMD_AVX2; }

void SIMD_AllowAvx2(bool allow) {
  Choice& c = TheChoice();
  SIMD_Set set = Offered();
  if (!allow && set == SIMD_AVX2) set = SIMD_SSE2;
  c.inUse = set;
  for (int i = 0; i < c.count; ++i) c.choosers[i](set);
}
