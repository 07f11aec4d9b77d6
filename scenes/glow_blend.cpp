// The glow blend's loops.
#include "scenes/glow_blend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void GLOW_BlendPlain(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t p = src[i], g = glow[i], out = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t v = (p >> shift) & 0xFF;
      out |= (v + ((g * (255 - v)) >> 8)) << shift;
    }
    dst[i] = out;
  }
}

void GLOW_BlendVector(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), colours = _mm_set1_epi32(0x00FFFFFF);
  // Four pixels: the glow byte of each spread over its three colour bytes (0 for the fourth).
  auto four = [&](int32_t at) {
    uint32_t g4;
    std::memcpy(&g4, glow + at, 4);
    __m128i g = _mm_cvtsi32_si128(static_cast<int>(g4));
    g = _mm_unpacklo_epi8(g, g);
    g = _mm_and_si128(_mm_unpacklo_epi16(g, g), colours);
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
    __m128i low = _mm_unpacklo_epi8(p, zero), high = _mm_unpackhi_epi8(p, zero);
    __m128i gLow = _mm_unpacklo_epi8(g, zero), gHigh = _mm_unpackhi_epi8(g, zero);
    low = _mm_add_epi16(low, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, low), gLow), 8));
    high = _mm_add_epi16(high, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, high), gHigh), 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_packus_epi16(low, high));
  };
  for (; i + 8 <= count; i += 8) {
    // Most of the glow is dark: eight dark bytes in a row leave their pixels as they are.
    uint64_t eight;
    std::memcpy(&eight, glow + i, 8);
    if (eight == 0) {
      if (dst != src) std::memcpy(dst + i, src + i, 8 * sizeof(uint32_t));
      continue;
    }
    four(i);
    four(i + 4);
  }
#endif
  GLOW_BlendPlain(dst + i, src + i, glow + i, count - i);
}
