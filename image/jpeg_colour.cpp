// JPEG colour conversion. With Y at the top of a 16.16 fixed-point value the
// chroma parts only add a whole number to it: (Y * 65536 + T) >> 16 is
// Y + (T >> 16). So each chroma sample gives three small signed deltas (dB,
// dG, dR), computed exactly in 16-bit lanes, and each channel is Y plus its
// delta, clamped by unsigned saturation when packed to bytes.
// Depends on: runtime/simd.h.
#include "image/jpeg_colour.h"
#include "runtime/simd.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t kFixRed = 91881;     // 1.402 × 65536
constexpr int32_t kFixGreenCb = 22554; // 0.34414 × 65536
constexpr int32_t kFixGreenCr = 46802; // 0.71414 × 65536
constexpr int32_t kFixBlue = 116130;   // 1.772 × 65536
constexpr int32_t kFixHalf = 1 << 15;

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel into 3 or 4 bytes.
inline void StorePixel(uint8_t* out, int bytesPerPixel, uint8_t blue, uint8_t green, uint8_t red) {
  out[0] = blue;
  out[1] = green;
  out[2] = red;
  if (bytesPerPixel == 4) out[3] = 0;
}

}  // namespace

void JPEG_ColourRowPlain(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                         uint8_t* out, int bytesPerPixel) {
  for (int j = 0; j < width; ++j, out += bytesPerPixel) {
    int32_t y = luma[j] << 16, b = cb[j / chromaStep] - 128, r = cr[j / chromaStep] - 128;
    StorePixel(out, bytesPerPixel, Clamp255((y + kFixBlue * b + kFixHalf) >> 16),
               Clamp255((y + kFixHalf - kFixGreenCb * b - kFixGreenCr * r) >> 16),
               Clamp255((y + kFixRed * r + kFixHalf) >> 16));
  }
}

namespace {

// The vector loops of a row for each chroma step (1, 2), and the shortest row
// they take; shorter rows and other steps take the plain loop.
struct ColourRowLoops {
  void (*row[2])(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, uint8_t* out,
                 int bytesPerPixel);
  int shortest;
};
// The loops in use, set by the chooser for the instruction set in use (none:
// the plain loop).
const ColourRowLoops* rowLoops = nullptr;

}  // namespace

#if defined(__x86_64__)
namespace {

// The deltas in 16-bit lanes from Cb' and Cr' (also 16-bit):
//   dR = Cr' + ((26345 Cr' + 32768) >> 16)            (91881 = 65536 + 26345)
//   dB = 2 Cb' + ((-14942 Cb' + 32768) >> 16)          (116130 = 131072 - 14942)
//   dG = -Cr' + ((-22554 Cb' + 18734 Cr' + 32768) >> 16) (46802 = 65536 - 18734)
// For one factor, (c P + 32768) >> 16 is the high half of the product plus
// the top bit of its low half.
struct Deltas128 {
  __m128i blue, green, red;
};

inline __m128i RoundedHigh(__m128i value, short factor) {
  __m128i f = _mm_set1_epi16(factor);
  return _mm_add_epi16(_mm_mulhi_epi16(value, f), _mm_srli_epi16(_mm_mullo_epi16(value, f), 15));
}

inline Deltas128 ChromaDeltas(__m128i cb, __m128i cr) {
  Deltas128 d;
  d.red = _mm_add_epi16(cr, RoundedHigh(cr, 26345));
  d.blue = _mm_add_epi16(_mm_add_epi16(cb, cb), RoundedHigh(cb, -14942));
  const __m128i factors = _mm_setr_epi16(-22554, 18734, -22554, 18734, -22554, 18734, -22554, 18734);
  const __m128i half = _mm_set1_epi32(kFixHalf);
  __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), factors), half), 16);
  __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), factors), half), 16);
  d.green = _mm_sub_epi16(_mm_packs_epi32(low, high), cr);
  return d;
}

// 8 samples (bytes) as 16-bit values minus 128.
inline __m128i Centred8(const uint8_t* samples) {
  __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples));
  return _mm_sub_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// Stores 16 pixels given as four vectors of four words: 64 bytes, or 48 bytes
// of B, G, R (the first three 16-byte stores reach 4 bytes into what the next
// one writes; the last writes exactly its 12).
inline void StoreWords16(const __m128i words[4], uint8_t* out, int bytesPerPixel) {
  if (bytesPerPixel == 4) {
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), words[i]);
    return;
  }
  for (int i = 0; i < 3; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * i), SIMD_Pack24x4(words[i]));
  __m128i last = SIMD_Pack24x4(words[3]);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), last);
  uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(last, 8)));
  std::memcpy(out + 44, &tail, 4);
}

// 16 pixels: luma 16 samples, chroma 16 / Step samples.
template <int Step>
void Colour16Sse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int bytesPerPixel) {
  Deltas128 low, high;
  if (Step == 2) {
    Deltas128 d = ChromaDeltas(Centred8(cb), Centred8(cr));
    low = {_mm_unpacklo_epi16(d.blue, d.blue), _mm_unpacklo_epi16(d.green, d.green), _mm_unpacklo_epi16(d.red, d.red)};
    high = {_mm_unpackhi_epi16(d.blue, d.blue), _mm_unpackhi_epi16(d.green, d.green), _mm_unpackhi_epi16(d.red, d.red)};
  } else {
    low = ChromaDeltas(Centred8(cb), Centred8(cr));
    high = ChromaDeltas(Centred8(cb + 8), Centred8(cr + 8));
  }
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)), zero = _mm_setzero_si128();
  __m128i yLow = _mm_unpacklo_epi8(y, zero), yHigh = _mm_unpackhi_epi8(y, zero);
  __m128i blue = _mm_packus_epi16(_mm_add_epi16(yLow, low.blue), _mm_add_epi16(yHigh, high.blue));
  __m128i green = _mm_packus_epi16(_mm_add_epi16(yLow, low.green), _mm_add_epi16(yHigh, high.green));
  __m128i red = _mm_packus_epi16(_mm_add_epi16(yLow, low.red), _mm_add_epi16(yHigh, high.red));
  __m128i bgLow = _mm_unpacklo_epi8(blue, green), bgHigh = _mm_unpackhi_epi8(blue, green);
  __m128i rLow = _mm_unpacklo_epi8(red, zero), rHigh = _mm_unpackhi_epi8(red, zero);
  __m128i words[4] = {_mm_unpacklo_epi16(bgLow, rLow), _mm_unpackhi_epi16(bgLow, rLow), _mm_unpacklo_epi16(bgHigh, rHigh),
                      _mm_unpackhi_epi16(bgHigh, rHigh)};
  StoreWords16(words, out, bytesPerPixel);
}

// ---- AVX2: 32 pixels per step ----

struct Deltas256 {
  __m256i blue, green, red;
};

__attribute__((target("avx2"))) inline __m256i RoundedHigh(__m256i value, short factor) {
  __m256i f = _mm256_set1_epi16(factor);
  return _mm256_add_epi16(_mm256_mulhi_epi16(value, f), _mm256_srli_epi16(_mm256_mullo_epi16(value, f), 15));
}

__attribute__((target("avx2"))) inline Deltas256 ChromaDeltas(__m256i cb, __m256i cr) {
  Deltas256 d;
  d.red = _mm256_add_epi16(cr, RoundedHigh(cr, 26345));
  d.blue = _mm256_add_epi16(_mm256_add_epi16(cb, cb), RoundedHigh(cb, -14942));
  const __m256i factors = _mm256_set1_epi32(static_cast<int>((18734u << 16) | static_cast<uint16_t>(-22554)));
  const __m256i half = _mm256_set1_epi32(kFixHalf);
  // Unpacking and packing both work per 128-bit half, so the order comes back.
  __m256i low = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, cr), factors), half), 16);
  __m256i high = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, cr), factors), half), 16);
  d.green = _mm256_sub_epi16(_mm256_packs_epi32(low, high), cr);
  return d;
}

// 16 samples as 16-bit values minus 128.
__attribute__((target("avx2"))) inline __m256i Centred16(const uint8_t* samples) {
  __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
  return _mm256_sub_epi16(wide, _mm256_set1_epi16(128));
}

// Each 16-bit delta twice, in order: deltas 0-7 doubled, then 8-15 doubled.
__attribute__((target("avx2"))) inline void Double(__m256i d, __m256i* first, __m256i* second) {
  __m256i spread = _mm256_permute4x64_epi64(d, 0xD8);  // quarters 0, 2, 1, 3
  *first = _mm256_unpacklo_epi16(spread, spread);
  *second = _mm256_unpackhi_epi16(spread, spread);
}

// Stores 8 pixels of words as 24 bytes B, G, R: a 32-byte store whose last 8
// bytes the next store overwrites, or, for the last group, exactly 24 bytes.
__attribute__((target("avx2"))) inline void Store24x8(__m256i words, uint8_t* out, bool last) {
  const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, bytes), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  if (!last) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    return;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
}

template <int Step>
__attribute__((target("avx2"))) void Colour32Avx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                  uint8_t* out, int bytesPerPixel) {
  Deltas256 low, high;
  if (Step == 2) {
    Deltas256 d = ChromaDeltas(Centred16(cb), Centred16(cr));
    Double(d.blue, &low.blue, &high.blue);
    Double(d.green, &low.green, &high.green);
    Double(d.red, &low.red, &high.red);
  } else {
    low = ChromaDeltas(Centred16(cb), Centred16(cr));
    high = ChromaDeltas(Centred16(cb + 16), Centred16(cr + 16));
  }
  __m256i yLow = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)));
  __m256i yHigh = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 16)));
  // Packing per half: pixels 0-7, 16-23 | 8-15, 24-31; the byte unpacking
  // below brings them back in order.
  __m256i blue = _mm256_packus_epi16(_mm256_add_epi16(yLow, low.blue), _mm256_add_epi16(yHigh, high.blue));
  __m256i green = _mm256_packus_epi16(_mm256_add_epi16(yLow, low.green), _mm256_add_epi16(yHigh, high.green));
  __m256i red = _mm256_packus_epi16(_mm256_add_epi16(yLow, low.red), _mm256_add_epi16(yHigh, high.red));
  __m256i zero = _mm256_setzero_si256();
  __m256i bgLow = _mm256_unpacklo_epi8(blue, green), bgHigh = _mm256_unpackhi_epi8(blue, green);  // 0-15, 16-31
  __m256i rLow = _mm256_unpacklo_epi8(red, zero), rHigh = _mm256_unpackhi_epi8(red, zero);
  __m256i w0 = _mm256_unpacklo_epi16(bgLow, rLow), w1 = _mm256_unpackhi_epi16(bgLow, rLow);  // 0-3, 8-11 | 4-7, 12-15
  __m256i w2 = _mm256_unpacklo_epi16(bgHigh, rHigh), w3 = _mm256_unpackhi_epi16(bgHigh, rHigh);
  __m256i words[4] = {_mm256_permute2x128_si256(w0, w1, 0x20), _mm256_permute2x128_si256(w0, w1, 0x31),
                      _mm256_permute2x128_si256(w2, w3, 0x20), _mm256_permute2x128_si256(w2, w3, 0x31)};
  if (bytesPerPixel == 4) {
    for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), words[i]);
    return;
  }
  for (int i = 0; i < 4; ++i) Store24x8(words[i], out + 24 * i, i == 3);
}

// A row in blocks of 16 (SSE2) or 32 (AVX2) pixels; the rest by one more
// block that ends at the row's end (it rewrites some pixels with the same
// values), or, with two pixels per chroma sample, one pixel before it (it
// starts on an even pixel) and the last pixel by the plain loop. Rows
// shorter than a block take the plain loop.
inline int LastBlock(int width, int block, int step) { return (width - block) & (step == 2 ? ~1 : ~0); }

template <int Step>
void ColourRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, uint8_t* out,
                   int bytesPerPixel) {
  int j = 0;
  for (; j + 16 <= width; j += 16) Colour16Sse2<Step>(luma + j, cb + j / Step, cr + j / Step, out + j * bytesPerPixel, bytesPerPixel);
  if (j == width) return;
  j = LastBlock(width, 16, Step);
  Colour16Sse2<Step>(luma + j, cb + j / Step, cr + j / Step, out + j * bytesPerPixel, bytesPerPixel);
  j += 16;
  JPEG_ColourRowPlain(luma + j, cb + j / Step, cr + j / Step, Step, width - j, out + j * bytesPerPixel, bytesPerPixel);
}

template <int Step>
__attribute__((target("avx2"))) void ColourRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                                                   int width, uint8_t* out, int bytesPerPixel) {
  int j = 0;
  for (; j + 32 <= width; j += 32) Colour32Avx2<Step>(luma + j, cb + j / Step, cr + j / Step, out + j * bytesPerPixel, bytesPerPixel);
  if (j == width) return;
  j = LastBlock(width, 32, Step);
  Colour32Avx2<Step>(luma + j, cb + j / Step, cr + j / Step, out + j * bytesPerPixel, bytesPerPixel);
  j += 32;
  JPEG_ColourRowPlain(luma + j, cb + j / Step, cr + j / Step, Step, width - j, out + j * bytesPerPixel, bytesPerPixel);
}

constexpr ColourRowLoops kSse2Loops = {{ColourRowSse2<1>, ColourRowSse2<2>}, 16};
constexpr ColourRowLoops kAvx2Loops = {{ColourRowAvx2<1>, ColourRowAvx2<2>}, 32};

void ChooseColourRow(SIMD_Set set) {
  rowLoops = set == SIMD_AVX2 ? &kAvx2Loops : set == SIMD_SSE2 ? &kSse2Loops : nullptr;
}

}  // namespace
#else
namespace {

void ChooseColourRow(SIMD_Set) { rowLoops = nullptr; }

}  // namespace
#endif

namespace {

const bool colourRowChosen = SIMD_AddChooser(ChooseColourRow);

}  // namespace

void JPEG_ColourRow(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                    uint8_t* out, int bytesPerPixel) {
  const ColourRowLoops* loops = rowLoops;
  if (!loops || (chromaStep != 1 && chromaStep != 2) || width < loops->shortest)
    JPEG_ColourRowPlain(luma, cb, cr, chromaStep, width, out, bytesPerPixel);
  else
    loops->row[chromaStep - 1](luma, cb, cr, width, out, bytesPerPixel);
}
