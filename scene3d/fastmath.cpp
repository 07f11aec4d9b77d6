// Fast square root table.
#include "scene3d/fastmath.h"
#include "runtime/log.h"

#include <cmath>

uint32_t FASTMATH_SqrtTable[65536];

namespace {

// The mantissa of the f32 nearest to the square root of the value whose f32
// bits are `valueBits`, the root taken in double precision.
uint32_t RootMantissa(uint32_t valueBits) {
  float value;
  std::memcpy(&value, &valueBits, sizeof(value));
  float root = static_cast<float>(std::sqrt(static_cast<double>(value)));
  uint32_t rootBits;
  std::memcpy(&rootBits, &root, sizeof(rootBits));
  return rootBits & 0x007FFFFFu;
}

}  // namespace

void FASTMATH_Init() {
  LOG_Begin("Initializing Fast Math");
  for (uint32_t i = 0; i < 32768; ++i) {
    // Odd unbiased exponent: the root of 2 × mantissa; even: of the mantissa.
    FASTMATH_SqrtTable[i] = RootMantissa(0x40000000u | (i << 8));
    FASTMATH_SqrtTable[32768 + i] = RootMantissa(0x3F800000u | (i << 8));
  }
  LOG_End();
}
