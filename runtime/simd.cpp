// Processor check for the AVX2 versions of the fast loops.
#include "runtime/simd.h"
#include "platform/sys.h"

#include <atomic>

namespace {

std::atomic<bool> useAvx2{SYS_CpuHasAvx2()};

}  // namespace

bool SIMD_Avx2() { return useAvx2.load(std::memory_order_relaxed); }

void SIMD_AllowAvx2(bool allow) { useAvx2 = allow && SYS_CpuHasAvx2(); }
