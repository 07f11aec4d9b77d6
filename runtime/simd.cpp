// Processor check for the AVX2 versions of the fast loops.
#include "runtime/simd.h"

#include <atomic>

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool> useAvx2{ProcessorHasAvx2()};

}  // namespace

bool SIMD_Avx2() { return useAvx2.load(std::memory_order_relaxed); }

void SIMD_AllowAvx2(bool allow) { useAvx2 = allow && ProcessorHasAvx2(); }
