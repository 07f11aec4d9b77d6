// Smooth and sharp scaling of 32-bit pictures, plain and with SSE2 / AVX2.
//
// Smooth works in two passes: each frame row the screen needs is first
// scaled across into a row of 16-bit channels (frame value × 256), then each
// screen row mixes the two such rows above and below it. A frame row is
// scaled across once however many screen rows use it, so enlarging costs
// little more than writing the screen's pixels.
#include "platform/picture_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool Usable(const DD_ConstPicture& from, const DD_Picture& to) {
  return from.pixels && to.pixels && from.width > 0 && from.height > 0 && to.width > 0 && to.height > 0 &&
         from.pitch >= from.width && to.pitch >= to.width;
}

// Where screen pixel `i` of `count` lies among `size` frame pixels: the
// frame pixel at or before its centre, the one after (the same at the
// edges) and the weight of the second in 1/256.
struct Tap {
  int32_t first, second;
  uint32_t weight;
};

Tap TapOf(int64_t i, int64_t count, int64_t size) {
  int64_t numerator = (2 * i + 1) * size * 256 - count * 256;
  int64_t position = numerator > 0 ? numerator / (2 * count) : 0;
  int64_t first = position >> 8;
  uint32_t weight = static_cast<uint32_t>(position & 255);
  if (first >= size - 1) {
    first = size - 1;
    weight = 0;
  }
  auto a = static_cast<int32_t>(first);
  return Tap{a, static_cast<int32_t>(std::min<int64_t>(first + 1, size - 1)), weight};
}

// One channel across: the two frame values mixed, × 256 (at most 65280).
inline uint32_t Across(uint32_t a, uint32_t b, uint32_t weight) { return a * (256 - weight) + b * weight; }

// Two across-values mixed down, rounded back to 0-255.
inline uint32_t Down(uint32_t above, uint32_t below, uint32_t weight) {
  uint32_t v = ((above * ((256 - weight) << 8)) >> 16) + ((below * (weight << 8)) >> 16);
  return (v + 128) >> 8;
}

}  // namespace

void DD_ScaleSmoothPlain(const DD_ConstPicture& from, const DD_Picture& to) {
  if (!Usable(from, to)) return;
  for (int32_t y = 0; y < to.height; ++y) {
    Tap down = TapOf(y, to.height, from.height);
    const uint32_t* above = from.pixels + static_cast<size_t>(down.first) * from.pitch;
    const uint32_t* below = from.pixels + static_cast<size_t>(down.second) * from.pitch;
    uint32_t* row = to.pixels + static_cast<size_t>(y) * to.pitch;
    for (int32_t x = 0; x < to.width; ++x) {
      Tap across = TapOf(x, to.width, from.width);
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t h0 = Across((above[across.first] >> shift) & 255, (above[across.second] >> shift) & 255, across.weight);
        uint32_t h1 = Across((below[across.first] >> shift) & 255, (below[across.second] >> shift) & 255, across.weight);
        pixel |= Down(h0, h1, down.weight) << shift;
      }
      row[x] = pixel;
    }
  }
}

void DD_ScaleSharpPlain(const DD_ConstPicture& from, const DD_Picture& to) {
  if (!Usable(from, to)) return;
  for (int32_t y = 0; y < to.height; ++y) {
    int64_t sy = int64_t{y} * from.height / to.height;
    const uint32_t* source = from.pixels + static_cast<size_t>(sy) * from.pitch;
    uint32_t* row = to.pixels + static_cast<size_t>(y) * to.pitch;
    for (int32_t x = 0; x < to.width; ++x) row[x] = source[int64_t{x} * from.width / to.width];
  }
}

namespace {

// ---- Shared by the vector versions ------------------------------------------

// The taps across, for one pair of sizes, and the rows scaled across so far;
// one per thread (the window and the demo thread both scale).
struct Workspace {
  int32_t fromWidth = 0, toWidth = 0;
  std::vector<int32_t> first, second;      // frame columns of each screen column
  std::vector<uint16_t> weights;           // 8 per screen column: 256 - w four times, w four times
  std::vector<uint16_t> rows[2];           // frame rows scaled across: 4 channels a pixel
  int32_t rowOf[2] = {-1, -1};             // which frame row each holds
  const uint32_t* picture = nullptr;       // of which frame
  std::vector<int32_t> columns;            // sharp: frame column of each screen column
  int32_t sharpFrom = 0, sharpTo = 0;
};
thread_local Workspace work;

void PrepareAcross(const DD_ConstPicture& from, const DD_Picture& to) {
  Workspace& w = work;
  if (w.fromWidth != from.width || w.toWidth != to.width) {
    w.fromWidth = from.width;
    w.toWidth = to.width;
    size_t n = static_cast<size_t>(to.width);
    w.first.resize(n);
    w.second.resize(n);
    w.weights.resize(n * 8);
    for (size_t x = 0; x < n; ++x) {
      Tap tap = TapOf(static_cast<int64_t>(x), to.width, from.width);
      w.first[x] = tap.first;
      w.second[x] = tap.second;
      for (int c = 0; c < 4; ++c) {
        w.weights[x * 8 + c] = static_cast<uint16_t>(256 - tap.weight);
        w.weights[x * 8 + 4 + c] = static_cast<uint16_t>(tap.weight);
      }
    }
    for (auto& row : w.rows) row.assign(n * 4 + 16, 0);
  }
  w.rowOf[0] = w.rowOf[1] = -1;  // a new picture each call
  w.picture = from.pixels;
}

// The last pixels of a row (after the vector loop) from two across-rows.
void DownTail(const uint16_t* above, const uint16_t* below, uint32_t weight, uint32_t* row, int32_t from, int32_t to) {
  for (int32_t x = from; x < to; ++x) {
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) pixel |= Down(above[x * 4 + c], below[x * 4 + c], weight) << (8 * c);
    row[x] = pixel;
  }
}

// The across-row of frame row `y`: one of the two kept, filled when new.
template <void (*Fill)(const uint32_t*, uint16_t*, int32_t)>
const uint16_t* AcrossRow(const DD_ConstPicture& from, int32_t y, int32_t keepRow) {
  Workspace& w = work;
  for (int i = 0; i < 2; ++i)
    if (w.rowOf[i] == y) return w.rows[i].data();
  int slot = w.rowOf[0] == keepRow ? 1 : 0;
  w.rowOf[slot] = y;
  Fill(from.pixels + static_cast<size_t>(y) * from.pitch, w.rows[slot].data(), w.toWidth);
  return w.rows[slot].data();
}

void SharpColumns(const DD_ConstPicture& from, const DD_Picture& to) {
  Workspace& w = work;
  if (w.sharpFrom == from.width && w.sharpTo == to.width) return;
  w.sharpFrom = from.width;
  w.sharpTo = to.width;
  w.columns.resize(static_cast<size_t>(to.width));
  for (int32_t x = 0; x < to.width; ++x) w.columns[x] = static_cast<int32_t>(int64_t{x} * from.width / to.width);
}

// Sharp, the row loop shared by every version: a screen row of the same frame
// row as the one before is a copy of it; `Spread` makes the others.
template <void (*Spread)(const uint32_t*, uint32_t*, const DD_ConstPicture&, const DD_Picture&)>
void ScaleSharp(const DD_ConstPicture& from, const DD_Picture& to) {
  if (!Usable(from, to)) return;
  SharpColumns(from, to);
  int64_t previous = -1;
  for (int32_t y = 0; y < to.height; ++y) {
    int64_t sy = int64_t{y} * from.height / to.height;
    uint32_t* row = to.pixels + static_cast<size_t>(y) * to.pitch;
    if (sy == previous) std::memcpy(row, row - to.pitch, static_cast<size_t>(to.width) * 4);
    else Spread(from.pixels + static_cast<size_t>(sy) * from.pitch, row, from, to);
    previous = sy;
  }
}

void SpreadByTable(const uint32_t* source, uint32_t* row, const DD_ConstPicture&, const DD_Picture& to) {
  const int32_t* columns = work.columns.data();
  for (int32_t x = 0; x < to.width; ++x) row[x] = source[columns[x]];
}

}  // namespace

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Frame row across into 16-bit channels, two screen pixels at a time.
void AcrossSse2(const uint32_t* source, uint16_t* out, int32_t width) {
  const Workspace& w = work;
  const __m128i zero = _mm_setzero_si128();
  const int32_t* first = w.first.data();
  const int32_t* second = w.second.data();
  const uint16_t* weights = w.weights.data();
  int32_t x = 0;
  for (; x + 2 <= width; x += 2) {
    __m128i a = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(source[first[x]])),
                                   _mm_cvtsi32_si128(static_cast<int>(source[second[x]])));
    __m128i b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(source[first[x + 1]])),
                                   _mm_cvtsi32_si128(static_cast<int>(source[second[x + 1]])));
    a = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 8)));
    b = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 8 + 8)));
    __m128i h = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), h);
  }
  for (; x < width; ++x)
    for (int c = 0; c < 4; ++c)
      out[x * 4 + c] = static_cast<uint16_t>(
          Across((source[first[x]] >> (8 * c)) & 255, (source[second[x]] >> (8 * c)) & 255, weights[x * 8 + 4]));
}

// Two across-rows mixed into a screen row, four pixels at a time.
void DownSse2(const uint16_t* above, const uint16_t* below, uint32_t weight, uint32_t* row, int32_t width) {
  const __m128i half = _mm_set1_epi16(128);
  const __m128i w0 = _mm_set1_epi16(static_cast<short>((256 - weight) << 8));
  const __m128i w1 = _mm_set1_epi16(static_cast<short>(weight << 8));
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x * 4));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x * 4 + 8));
    if (weight != 0) {  // (a × 65536) >> 16 is a itself
      __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x * 4));
      __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x * 4 + 8));
      a0 = _mm_add_epi16(_mm_mulhi_epu16(a0, w0), _mm_mulhi_epu16(b0, w1));
      a1 = _mm_add_epi16(_mm_mulhi_epu16(a1, w0), _mm_mulhi_epu16(b1, w1));
    }
    a0 = _mm_srli_epi16(_mm_add_epi16(a0, half), 8);
    a1 = _mm_srli_epi16(_mm_add_epi16(a1, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(a0, a1));
  }
  DownTail(above, below, weight, row, x, width);
}

__attribute__((target("avx2"))) void DownAvx2(const uint16_t* above, const uint16_t* below, uint32_t weight,
                                              uint32_t* row, int32_t width) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i w0 = _mm256_set1_epi16(static_cast<short>((256 - weight) << 8));
  const __m256i w1 = _mm256_set1_epi16(static_cast<short>(weight << 8));
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x * 4));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x * 4 + 16));
    if (weight != 0) {
      __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x * 4));
      __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x * 4 + 16));
      a0 = _mm256_add_epi16(_mm256_mulhi_epu16(a0, w0), _mm256_mulhi_epu16(b0, w1));
      a1 = _mm256_add_epi16(_mm256_mulhi_epu16(a1, w0), _mm256_mulhi_epu16(b1, w1));
    }
    a0 = _mm256_srli_epi16(_mm256_add_epi16(a0, half), 8);
    a1 = _mm256_srli_epi16(_mm256_add_epi16(a1, half), 8);
    // packus works within each 128-bit lane: put the four pairs back in order.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a0, a1), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), packed);
  }
  DownTail(above, below, weight, row, x, width);
}

template <void (*AcrossRowFill)(const uint32_t*, uint16_t*, int32_t),
          void (*DownRow)(const uint16_t*, const uint16_t*, uint32_t, uint32_t*, int32_t)>
void ScaleSmooth(const DD_ConstPicture& from, const DD_Picture& to) {
  if (!Usable(from, to)) return;
  PrepareAcross(from, to);
  for (int32_t y = 0; y < to.height; ++y) {
    Tap down = TapOf(y, to.height, from.height);
    const uint16_t* above = AcrossRow<AcrossRowFill>(from, down.first, down.second);
    const uint16_t* below = down.weight ? AcrossRow<AcrossRowFill>(from, down.second, down.first) : above;
    DownRow(above, below, down.weight, to.pixels + static_cast<size_t>(y) * to.pitch, to.width);
  }
}

// A whole factor across: each frame pixel stored as k copies, four at a time
// (the stores of the next pixel overwrite what runs over).
void SpreadWhole(const uint32_t* source, uint32_t* row, const DD_ConstPicture& from, const DD_Picture& to) {
  int32_t k = to.width / from.width;
  if (k == 1) {
    std::memcpy(row, source, static_cast<size_t>(to.width) * 4);
    return;
  }
  int32_t stored = (k + 3) & ~3, i = 0;
  for (; int64_t{i} * k + stored <= to.width; ++i) {
    __m128i v = _mm_set1_epi32(static_cast<int>(source[i]));
    for (int32_t j = 0; j < k; j += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i * k + j), v);
  }
  for (int32_t x = i * k; x < to.width; ++x) row[x] = source[x / k];
}

void SpreadSse2(const uint32_t* source, uint32_t* row, const DD_ConstPicture& from, const DD_Picture& to) {
  if (to.width % from.width == 0) SpreadWhole(source, row, from, to);
  else SpreadByTable(source, row, from, to);
}

}  // namespace

DD_ScaleLoops DD_ScaleLoopsFor(DD_ScaleSet set) {
  switch (set) {
    case DD_SCALE_AVX2: return {ScaleSmooth<AcrossSse2, DownAvx2>, ScaleSharp<SpreadSse2>};
    case DD_SCALE_SSE2: return {ScaleSmooth<AcrossSse2, DownSse2>, ScaleSharp<SpreadSse2>};
    default: return {DD_ScaleSmoothPlain, DD_ScaleSharpPlain};
  }
}

namespace {
DD_ScaleLoops loops = {ScaleSmooth<AcrossSse2, DownSse2>, ScaleSharp<SpreadSse2>};
}

#else
DD_ScaleLoops DD_ScaleLoopsFor(DD_ScaleSet) { return {DD_ScaleSmoothPlain, DD_ScaleSharpPlain}; }

namespace {
DD_ScaleLoops loops = {DD_ScaleSmoothPlain, DD_ScaleSharpPlain};
}
#endif

void DD_UseScaleLoops(DD_ScaleSet set) {
  DD_ScaleLoops chosen = DD_ScaleLoopsFor(set);
  __atomic_store_n(&loops.smooth, chosen.smooth, __ATOMIC_RELAXED);
  __atomic_store_n(&loops.sharp, chosen.sharp, __ATOMIC_RELAXED);
}

void DD_ScalePicture(const DD_ConstPicture& from, const DD_Picture& to, bool smooth) {
  DD_Scaler scaler = smooth ? __atomic_load_n(&loops.smooth, __ATOMIC_RELAXED)
                            : __atomic_load_n(&loops.sharp, __ATOMIC_RELAXED);
  scaler(from, to);
}
