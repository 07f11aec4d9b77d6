// BGR frames to YUV 4:2:0 for the encoder.
#include "tools/capture/video_yuv.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// BT.601 studio range in 8.8 fixed point (the coefficients ffmpeg uses).
inline uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The three weights sum to zero, so any grey gives exactly 128. Pure blue gives (112 * 255 + 128)
// >> 8 = 112, hence 240, and yellow gives -112, hence 16. Negative sums need the shift to keep the
// sign, and Difference8 has to round the same way.
inline uint8_t BlueDifference(int r, int g, int b) {
  return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t RedDifference(int r, int g, int b) {
  return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Views into the caller's single output buffer, which it does not own. The chroma planes have a
// stride of width / 2.
struct Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  uint32_t width;  // of the Y plane (even)
};

// The planes lie back to back. A 5 × 3 frame becomes 6 × 4: Y takes bytes 0 to 23, U starts at 24
// and V at 30.
Planes PlanesOf(uint8_t* out, uint32_t width, uint32_t height) {
  CAP_YuvLayout layout = CAP_YuvLayoutOf(width, height);
  return Planes{out, out + layout.lumaBytes, out + layout.lumaBytes + layout.chromaBytes, layout.width};
}

// The pixel at (x, y), black outside the frame.
inline uint32_t PixelAt(const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch, uint32_t x, uint32_t y) {
  return x < width && y < height ? pixels[y * pitch + x] : 0;
}

// Row pair `pair` (rows 2·pair and 2·pair + 1), columns [from, to) of the even sides.
void PairPlain(const Planes& p, const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch, uint32_t pair,
               uint32_t from, uint32_t to) {
  // `from` and `to` must be even, or a block would straddle two chroma samples.
  for (uint32_t x = from; x < to; x += 2) {
    int r = 0, g = 0, b = 0;
    for (uint32_t dy = 0; dy < 2; ++dy)
      for (uint32_t dx = 0; dx < 2; ++dx) {
        // On an odd side the missing pixels count as black in the average too: a white corner
        // pixel alone in its block averages to (255 + 2) >> 2 = 64.
        uint32_t c = PixelAt(pixels, width, height, pitch, x + dx, 2 * pair + dy);
        int cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
        p.y[size_t{2 * pair + dy} * p.width + x + dx] = Luma(cr, cg, cb);
        r += cr;
        g += cg;
        b += cb;
      }
    // Adding 2 before the shift rounds to nearest. The averaging is done on R, G and B before the
    // conversion, as in Average, which keeps both paths byte-identical.
    r = (r + 2) >> 2;
    g = (g + 2) >> 2;
    b = (b + 2) >> 2;
    size_t at = size_t{pair} * (p.width / 2) + x / 2;
    p.u[at] = BlueDifference(r, g, b);
    p.v[at] = RedDifference(r, g, b);
  }
}

#if defined(__x86_64__)
// Eight pixels' channels as 16-bit lanes.
struct Channels {
  __m128i r, g, b;
};

// Reads exactly eight pixels, with no alignment needed. The signed packing cannot saturate because
// the mask leaves at most 255 in each lane, and it keeps the pixels in order, the four of `a`
// first.
inline Channels Split(const uint32_t* pixels) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4));
  return Channels{_mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), byte), _mm_and_si128(_mm_srli_epi32(c, 16), byte)),
                  _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), byte), _mm_and_si128(_mm_srli_epi32(c, 8), byte)),
                  _mm_packs_epi32(_mm_and_si128(a, byte), _mm_and_si128(c, byte))};
}

// Y of eight pixels (16-bit lanes). The sum stays below 65536, so the
// products wrap harmlessly and the logical shift reads it unsigned.
inline __m128i Luma8(const Channels& c) {
  __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(66)),
                                            _mm_mullo_epi16(c.g, _mm_set1_epi16(129))),
                              _mm_add_epi16(_mm_mullo_epi16(c.b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// The rounded averages of 2 × 2 blocks: sixteen columns of two rows' sums
// (two registers of eight) become eight averages.
inline __m128i Average(__m128i left, __m128i right) {
  const __m128i ones = _mm_set1_epi16(1);
  // Multiplying by ones and adding neighbours sums adjacent columns. Each input lane already holds
  // two rows (at most 510), so a block's sum is at most 1020 and fits the 16-bit lanes.
  __m128i sums = _mm_packs_epi32(_mm_madd_epi16(left, ones), _mm_madd_epi16(right, ones));
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}

// For channels of 0 to 255 and the two weight sets used here, the sum stays between -28432 and
// 28688. It fits a signed 16-bit lane, so the shift must be arithmetic, unlike the logical one in
// Luma8.
inline __m128i Difference8(__m128i r, __m128i g, __m128i b, int16_t kr, int16_t kg, int16_t kb) {
  __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kr)), _mm_mullo_epi16(g, _mm_set1_epi16(kg))),
                              _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(kb)), _mm_set1_epi16(128)));
  return _mm_add_epi16(_mm_srai_epi16(sum, 8), _mm_set1_epi16(128));
}

// Sixteen columns from x of a full row pair.
inline void Pair16(const Planes& p, const uint32_t* top, const uint32_t* bottom, uint32_t pair, uint32_t x) {
  // All sixteen columns must exist in both source rows, since nothing here checks the frame's
  // edges.
  Channels t0 = Split(top + x), t1 = Split(top + x + 8), b0 = Split(bottom + x), b1 = Split(bottom + x + 8);
  uint8_t* y0 = p.y + size_t{2 * pair} * p.width + x;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y0), _mm_packus_epi16(Luma8(t0), Luma8(t1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + p.width), _mm_packus_epi16(Luma8(b0), Luma8(b1)));
  __m128i r = Average(_mm_add_epi16(t0.r, b0.r), _mm_add_epi16(t1.r, b1.r));
  __m128i g = Average(_mm_add_epi16(t0.g, b0.g), _mm_add_epi16(t1.g, b1.g));
  __m128i b = Average(_mm_add_epi16(t0.b, b0.b), _mm_add_epi16(t1.b, b1.b));
  size_t at = size_t{pair} * (p.width / 2) + x / 2;
  __m128i u = Difference8(r, g, b, -38, -74, 112), v = Difference8(r, g, b, 112, -94, -18);
  // Sixteen columns give eight chroma samples. The register is packed with itself only to fill it,
  // and just the low eight bytes are stored, so the write stays within this block's samples.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p.u + at), _mm_packus_epi16(u, u));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p.v + at), _mm_packus_epi16(v, v));
}
#endif

}  // namespace

// With both sides even, the luma size is a multiple of 4 and the chroma division is exact.
// Widening to size_t first keeps the product from wrapping at 32 bits.
CAP_YuvLayout CAP_YuvLayoutOf(uint32_t width, uint32_t height) {
  CAP_YuvLayout layout;
  layout.width = width + (width & 1);
  layout.height = height + (height & 1);
  layout.lumaBytes = size_t{layout.width} * layout.height;
  layout.chromaBytes = layout.lumaBytes / 4;
  return layout;
}

void CAP_ToYuv420Plain(uint8_t* out, const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch) {
  Planes p = PlanesOf(out, width, height);
  // An odd last row still gets a pair: height 3 runs pairs 0 and 1, the second with a black lower
  // row.
  for (uint32_t pair = 0; 2 * pair < height; ++pair) PairPlain(p, pixels, width, height, pitch, pair, 0, p.width);
}

void CAP_ToYuv420(uint8_t* out, const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch) {
#if defined(__x86_64__)
  Planes p = PlanesOf(out, width, height);
  // Taken from the source width, not the even one, so the vector loop never reads past a row. A
  // width of 1921 gives 1920, leaving columns 1920 and 1921 (the black one) to PairPlain.
  const uint32_t wide = width & ~15u;  // columns the vector loop takes
  for (uint32_t pair = 0; 2 * pair < height; ++pair) {
    // The last row of an odd height has no row below it to load, so the whole pair goes through
    // PairPlain, which supplies black.
    if (2 * pair + 1 < height) {
      const uint32_t* top = pixels + size_t{2 * pair} * pitch;
      for (uint32_t x = 0; x < wide; x += 16) Pair16(p, top, top + pitch, pair, x);
      PairPlain(p, pixels, width, height, pitch, pair, wide, p.width);
    } else {
      PairPlain(p, pixels, width, height, pitch, pair, 0, p.width);
    }
  }
#else
  CAP_ToYuv420Plain(out, pixels, width, height, pitch);
#endif
}
