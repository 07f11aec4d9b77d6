// The glow blend's loops: every colour byte v of a pixel brightened by its
// glow byte g to v + ((g × (255 - v)) >> 8), the fourth byte copied. GLOW_Blend
// (scroll.h) runs the vector loop; the plain one is kept for the tests.
// Depends on: the standard library only.
#pragma once
#include <cstdint>

// The vector loop: eight pixels at a time with SSE2 (dark runs of glow copied).
void GLOW_BlendVector(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count);
// The plain loop, byte by byte.
void GLOW_BlendPlain(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count);
