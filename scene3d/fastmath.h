// Fast square root: one table look-up on the upper mantissa bits and the
// exponent halved with integer arithmetic. The plane and bounding-sphere code of
// the scene loader uses it.
// Depends on: runtime/log.h.
#pragma once
#include <cstdint>
#include <cstring>

// 65536 mantissas of square roots, indexed by the lowest exponent bit (bit 15)
// and the upper 15 mantissa bits (bits 14..0). Filled by FASTMATH_Init.
extern uint32_t FASTMATH_SqrtTable[65536];

// Fills the table; called once by the engine start-up before any scene loads.
void FASTMATH_Init();

// Square root of a positive finite x to within about 1.5e-5 relative error; the
// lowest 8 mantissa bits of x are ignored. Inline because planes and spheres
// call it per face and per object.
inline float FASTMATH_Sqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  uint32_t index = (bits >> 8) & 0xFFFFu;
  uint32_t exponent = (((bits - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
  uint32_t resultBits = exponent | FASTMATH_SqrtTable[index];
  float result;
  std::memcpy(&result, &resultBits, sizeof(result));
  return result;
}
