// Which vector instructions the fast loops use, chosen once at start. SSE2
// is part of every x86-64 processor; AVX2 is taken when the processor and the
// system support it. Every loop that has vector versions keeps its plain one
// beside it, and all of them give the same results.
//
// A module with vector loops keeps function pointers to the versions in use
// and sets them in a chooser that it registers while the program starts
// (SIMD_AddChooser from a file-scope initialiser): the loops then call through
// the pointers, without asking again.
// Depends on: platform/sys.h.
#pragma once
#include <cstdint>

// The instruction sets, each including those before it.
enum SIMD_Set : uint8_t { SIMD_PLAIN, SIMD_SSE2, SIMD_AVX2 };

// A module's choice of loops for `set`.
using SIMD_Chooser = void (*)(SIMD_Set set);
// Registers `choose` and calls it at once with the set in use; it is called
// again whenever tests change the set. Returns true (for an initialiser).
bool SIMD_AddChooser(SIMD_Chooser choose);
// The set in use.
SIMD_Set SIMD_InUse();

// True while the AVX2 versions are in use, for the loops that still ask.
bool SIMD_Avx2();
// Tests and benchmarks: false makes every loop take its SSE2 version; true
// goes back to what the processor offers. Every chooser runs again.
void SIMD_AllowAvx2(bool allow);

#if defined(__x86_64__)
#include <emmintrin.h>

// Four pixels (words 0x00RRGGBB) as twelve bytes B, G, R in the low 12 bytes
// (the top 4 zero): each 64-bit half keeps its first pixel's three bytes and
// takes its second pixel's three after them, then the upper half moves down
// by two bytes.
inline __m128i SIMD_Pack24x4(__m128i p) {
  const __m128i low3 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i next3 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF, static_cast<int>(0xFF000000));
  __m128i six = _mm_or_si128(_mm_and_si128(p, low3), _mm_and_si128(_mm_srli_epi64(p, 8), next3));
  const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
  return _mm_or_si128(_mm_and_si128(six, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, six), 2));
}
#endif
