// Scan converter and span fillers. All edge and gradient quantities are f32,
// stepped row by row exactly as the coverage rules say; the span routine is
// chosen once per triangle so that the per-pixel loops carry no mode tests.
#include "render/raster.h"
#include "render/zview.h"
#include "runtime/globals.h"
#include "runtime/simd.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t RASTER_ZMode = 0;

namespace {

constexpr uint32_t kAverageMask = 0xFEFEFEFFu;
constexpr int32_t kRowLimit = 1 << 30;  // rows beyond this are never visible

// One edge of the triangle from vertex s to vertex e (pointers to x, y[, w]).
struct RasterEdge {
  const float* s = nullptr;
  const float* e = nullptr;
  float dy = 0.0f, dxdy = 0.0f, x = 0.0f;
  float dwdy = 0.0f, w = 0.0f;  // left edge of the z-buffered entries
};

struct TriangleState;
using SpanRoutine = void (*)(const TriangleState& st, int32_t y, long xl, long xr);

// State of one entry call.
struct TriangleState {
  const float* v[3];
  uint32_t colour = 0, alpha = 0;
  int32_t y = 0;
  RasterEdge left, right;
  float dwdx = 0.0f;
  int32_t width = 0, height = 0;  // the drawable area: the View (and the Z view)
  int32_t top = 0;                // the first row this thread draws (rows above are only stepped)
  SpanRoutine span = nullptr;
};

bool useReference = false;
// The rows this thread draws (RASTER_SetRows).
thread_local int32_t rowsFirst = 0, rowsLast = RASTER_ALL_ROWS;

// One channel of the alpha blend: d + trunc((c - d) * a / 256), in place.
inline uint32_t BlendChannel(uint32_t pixel, uint32_t colour, uint32_t alpha, int shift) {
  int d = static_cast<int>((pixel >> shift) & 0xFF);
  int c = static_cast<int>((colour >> shift) & 0xFF);
  int a = static_cast<int>((alpha >> shift) & 0xFF);
  return static_cast<uint32_t>(d + (c - d) * a / 256) << shift;
}

// ceil(y) as a row number, with NaN and huge values kept in a safe range.
int32_t CeilRow(float y) {
  if (!(y < static_cast<float>(kRowLimit))) return kRowLimit;
  if (y < -static_cast<float>(kRowLimit)) return -kRowLimit;
  int32_t i = static_cast<int32_t>(y);  // towards zero
  return i < y ? i + 1 : i;
}

// Fills count words one at a time (the plain build's fill).
inline void FillWordsPlain(uint32_t* p, uint32_t colour, long count) { std::fill_n(p, count, colour); }

#if defined(__x86_64__)
#include <immintrin.h>

// x rounded to the nearest integer, ties to even (the processor's rounding
// mode, as lrint: one conversion instruction).
inline long RoundEven(float x) { return _mm_cvtss_si64(_mm_set_ss(x)); }

// Fills count (> 0) words with 16-byte stores: one unaligned store at each
// end, aligned ones between (pixels sit on 4-byte boundaries, so the first
// aligned address is at most three words in).
inline void FillWordsSse2(uint32_t* p, uint32_t colour, long count) {
  if (count < 4) {
    for (long i = 0; i < count; ++i) p[i] = colour;
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
  uint32_t* end = p + count;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), v);
  auto* a = reinterpret_cast<__m128i*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t{15});
  auto* stop = reinterpret_cast<__m128i*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t{15});
  for (; a + 2 <= stop; a += 2) {
    _mm_store_si128(a, v);
    _mm_store_si128(a + 1, v);
  }
  if (a < stop) _mm_store_si128(a, v);
}

// The same with 32-byte stores.
__attribute__((target("avx2"))) inline void FillWordsAvx2(uint32_t* p, uint32_t colour, long count) {
  if (count < 8) {
    FillWordsSse2(p, colour, count);
    return;
  }
  const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
  uint32_t* end = p + count;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 8), v);
  auto* a = reinterpret_cast<__m256i*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t{31});
  auto* stop = reinterpret_cast<__m256i*>(reinterpret_cast<uintptr_t>(end) & ~uintptr_t{31});
  for (; a + 4 <= stop; a += 4) {
    _mm256_store_si256(a, v);
    _mm256_store_si256(a + 1, v);
    _mm256_store_si256(a + 2, v);
    _mm256_store_si256(a + 3, v);
  }
  for (; a < stop; ++a) _mm256_store_si256(a, v);
}
#else
inline long RoundEven(float x) { return std::lrint(x); }
inline void FillWordsSse2(uint32_t* p, uint32_t colour, long count) { FillWordsPlain(p, colour, count); }
inline void FillWordsAvx2(uint32_t* p, uint32_t colour, long count) { FillWordsPlain(p, colour, count); }
#endif

// Sets up an edge from s to e at row y; an edge with dy <= 0 keeps its values.
template <bool Z>
void SetupEdge(RasterEdge& edge, const float* s, const float* e, int32_t y) {
  edge.s = s;
  edge.e = e;
  edge.dy = e[1] - s[1];
  if (!(edge.dy > 0.0f)) return;
  float fy = static_cast<float>(y);
  edge.dxdy = (e[0] - s[0]) / edge.dy;
  edge.x = s[0] + edge.dxdy * (fy - s[1]);
  if (Z) {
    edge.dwdy = (e[2] - s[2]) / edge.dy;
    edge.w = s[2] + (e[2] - s[2]) * ((fy - s[1]) / edge.dy);
  }
}

// dw/dx from the plane through the three vertices.
void SetupGradient(TriangleState& st) {
  const float *v0 = st.v[0], *v1 = st.v[1], *v2 = st.v[2];
  float dy02 = v0[1] - v2[1];
  float dy12 = v1[1] - v2[1];
  float inv = 1.0f / ((v0[0] - v2[0]) * dy12 - (v1[0] - v2[0]) * dy02);
  st.dwdx = ((v0[2] - v2[2]) * dy12 - (v1[2] - v2[2]) * dy02) * inv;
}

// Draws rows until yEnd. Rows above the drawable area are passed over in one
// jump, rows below it end the walk: only visible rows reach the span routine.
// Span names the routine when it is known at compile time (then called
// directly), else it is null and the state's routine is called.
template <bool Z, SpanRoutine Span>
void RunRows(TriangleState& st, int32_t yEnd) {
  if (st.y < 0 && st.y < yEnd) {
    float k = static_cast<float>(std::min(yEnd, 0) - st.y);
    st.left.x += st.left.dxdy * k;
    st.right.x += st.right.dxdy * k;
    if (Z) st.left.w += st.left.dwdy * k;
    st.y = std::min(yEnd, 0);
  }
  // Rows above this thread's band: the edges step exactly as while drawing.
  for (int32_t stop = std::min(yEnd, st.top); st.y < stop; ++st.y) {
    if (Z) st.left.w += st.left.dwdy;
    st.right.x += st.right.dxdy;
    st.left.x += st.left.dxdy;
  }
  int32_t last = std::min(yEnd, st.height);
  if constexpr (!Z && Span != nullptr) {
    // The same steps on local copies, which the span routine does not read.
    float leftX = st.left.x, rightX = st.right.x;
    const float leftStep = st.left.dxdy, rightStep = st.right.dxdy;
    int32_t y = st.y;
    for (; y < last; ++y) {
      Span(st, y, RoundEven(leftX), RoundEven(rightX));
      rightX += rightStep;
      leftX += leftStep;
    }
    st.left.x = leftX;
    st.right.x = rightX;
    st.y = std::max(st.y, last);
    return;
  }
  while (st.y < last) {
    if constexpr (Span != nullptr) Span(st, st.y, RoundEven(st.left.x), RoundEven(st.right.x));
    else st.span(st, st.y, RoundEven(st.left.x), RoundEven(st.right.x));
    if (Z) st.left.w += st.left.dwdy;
    st.right.x += st.right.dxdy;
    st.y += 1;
    st.left.x += st.left.dxdy;
  }
}

// The scan converter shared by the six entries.
template <bool Z, SpanRoutine Span = nullptr>
void ScanTriangle(TriangleState& st) {
  int top = 0, bottom = 0;
  for (int j = 1; j < 3; ++j) {
    if (st.v[j][1] < st.v[top][1]) top = j;
    if (st.v[j][1] > st.v[bottom][1]) bottom = j;
  }
  int a = (top + 1) % 3, b = (a + 1) % 3;
  if (Z) SetupGradient(st);
  st.y = CeilRow(st.v[top][1]);
  SetupEdge<Z>(st.left, st.v[top], st.v[b], st.y);
  SetupEdge<Z>(st.right, st.v[top], st.v[a], st.y);
  bool middleIsA = st.v[b][1] > st.v[a][1];
  RunRows<Z, Span>(st, CeilRow(st.v[middleIsA ? a : b][1]));
  int32_t yBottom = CeilRow(st.v[bottom][1]);
  if (st.y >= yBottom) return;
  if (middleIsA) SetupEdge<Z>(st.right, st.v[a], st.v[bottom], st.y);
  else SetupEdge<Z>(st.left, st.v[b], st.v[bottom], st.y);
  RunRows<Z, Span>(st, yBottom);
}

// ---- colour operations ----

// The colour operations as span policies: opaque, average, alpha blend.
struct Opaque {
  static uint32_t Apply(uint32_t, uint32_t c, uint32_t) { return c; }
};
struct Average {
  static uint32_t Apply(uint32_t p, uint32_t c, uint32_t) { return RASTER_Average(p, c); }
};
struct Blend {
  static uint32_t Apply(uint32_t p, uint32_t c, uint32_t a) { return RASTER_Blend(p, c, a); }
};

// The span [xl, xr) of row y cut to the drawable area; false when empty.
bool CutSpan(const TriangleState& st, long& xl, long& xr) {
  xl = std::max(xl, 0L);
  xr = std::min(xr, static_cast<long>(st.width));
  return xr > xl;
}

// First pixel of row y of the current view.
uint32_t* FrameRow(int32_t y) {
  return reinterpret_cast<uint32_t*>(GBL_Bits) + static_cast<intptr_t>(y) * GBL_Pitch;
}

// Plain span, one pixel per step: the reference of every plain span.
template <class Op>
void PlainSpan(const TriangleState& st, int32_t y, long xl, long xr) {
  if (!CutSpan(st, xl, xr)) return;
  uint32_t* p = FrameRow(y) + xl;
  const uint32_t colour = st.colour, alpha = st.alpha;  // locals: p cannot alias them
  for (long i = 0; i < xr - xl; ++i) p[i] = Op::Apply(p[i], colour, alpha);
}


// Opaque span as a block store of vectors (the same pixels as the plain loop;
// GBL_UseMMX changes nothing here: wide stores are always used).
template <void (*Fill)(uint32_t*, uint32_t, long)>
inline void SolidSpan(const TriangleState& st, int32_t y, long xl, long xr) {
  if (!CutSpan(st, xl, xr)) return;
  Fill(FrameRow(y) + xl, st.colour, xr - xl);
}

// Average span on pairs of 32-bit lanes after an odd first pixel.
void AverageSpanPairs(const TriangleState& st, int32_t y, long xl, long xr) {
  using Pair = uint32_t __attribute__((vector_size(8)));
  if (!CutSpan(st, xl, xr)) return;
  uint32_t* p = FrameRow(y) + xl;
  long count = xr - xl;
  if (count & 1) {
    *p = RASTER_Average(*p, st.colour);
    ++p;
  }
  const Pair mask = {kAverageMask, kAverageMask};
  const Pair colour = Pair{st.colour, st.colour} & mask;
  for (long i = 0; i < count / 2; ++i) {
    Pair v;
    std::memcpy(&v, p + 2 * i, sizeof(v));
    v = ((v & mask) + colour) >> 1;
    std::memcpy(p + 2 * i, &v, sizeof(v));
  }
}

// Z-buffered span: Mode 1 test, 2 write, 3 test and write.
template <class Op, uint32_t Mode>
void ZSpan(const TriangleState& st, int32_t y, long xl, long xr) {
  if (!CutSpan(st, xl, xr)) return;
  uint32_t* p = FrameRow(y) + xl;
  float* z = GBLZ_Bits + static_cast<intptr_t>(y) * GBLZ_Pitch + xl;
  const uint32_t colour = st.colour, alpha = st.alpha;
  const float dwdx = st.dwdx;
  float w = st.left.w + (static_cast<float>(xl) - st.left.x) * dwdx;
  for (long i = 0; i < xr - xl; ++i, w += dwdx) {
    if (Mode == 2) {
      p[i] = Op::Apply(p[i], colour, alpha);
      z[i] = w;
    } else if (w > z[i]) {
      p[i] = Op::Apply(p[i], colour, alpha);
      if (Mode == 3) z[i] = w;
    }
  }
}

// The z-buffered span of a colour operation for the current RASTER_ZMode.
template <class Op>
SpanRoutine ZSpanFor(uint32_t mode) {
  switch (mode) {
    case 1: return ZSpan<Op, 1>;
    case 2: return ZSpan<Op, 2>;
    case 3: return ZSpan<Op, 3>;
    default: return nullptr;
  }
}

// Fills the state of a plain entry and draws.
template <SpanRoutine Span>
void DrawPlain(const void* record, uint32_t alpha, uint32_t colour) {
  if (!GBL_Bits || GBL_Width <= 0 || GBL_Height <= 0) return;
  const auto* v = static_cast<const RasterVertex2D*>(record);
  TriangleState st;
  for (int i = 0; i < 3; ++i) st.v[i] = &v[i].x;
  st.colour = colour;
  st.alpha = alpha;
  st.width = static_cast<int32_t>(GBL_Width);
  st.height = std::min(static_cast<int32_t>(GBL_Height), rowsLast);
  st.top = rowsFirst;
  if (st.top >= st.height) return;
  st.span = Span;
  ScanTriangle<false, Span>(st);
}

// Fills the state of a z-buffered entry and draws.
void DrawZ(const void* record, uint32_t alpha, uint32_t colour, SpanRoutine span) {
  if (!span || !GBL_Bits || !GBLZ_Bits) return;
  const auto* v = static_cast<const RasterVertexZ*>(record);
  TriangleState st;
  for (int i = 0; i < 3; ++i) st.v[i] = &v[i].x;
  st.colour = colour;
  st.alpha = alpha;
  st.width = std::min(static_cast<int32_t>(GBL_Width), GBLZ_Width);
  st.height = std::min({static_cast<int32_t>(GBL_Height), GBLZ_Height, rowsLast});
  st.top = rowsFirst;
  if (st.width <= 0 || st.height <= 0 || st.top >= st.height) return;
  st.span = span;
  ScanTriangle<true>(st);
}

// The opaque fill of the instruction set in use.
using PlainDraw = void (*)(const void* record, uint32_t alpha, uint32_t colour);
PlainDraw drawSolid = DrawPlain<SolidSpan<FillWordsPlain>>;

void ChooseLoops(SIMD_Set set) {
  drawSolid = set == SIMD_AVX2   ? DrawPlain<SolidSpan<FillWordsAvx2>>
              : set == SIMD_SSE2 ? DrawPlain<SolidSpan<FillWordsSse2>>
                                 : DrawPlain<SolidSpan<FillWordsPlain>>;
}

const bool loopsChosen = SIMD_AddChooser(ChooseLoops);

}  // namespace

uint32_t RASTER_Average(uint32_t pixel, uint32_t colour) {
  return ((pixel & kAverageMask) + (colour & kAverageMask)) >> 1;
}

uint32_t RASTER_Blend(uint32_t pixel, uint32_t colour, uint32_t alpha) {
  return BlendChannel(pixel, colour, alpha, 0) | BlendChannel(pixel, colour, alpha, 8) |
         BlendChannel(pixel, colour, alpha, 16);
}

void RASTER_ZSolidTri(const void* record) {
  const auto* t = static_cast<const ZTriangle*>(record);
  DrawZ(record, 0, t->colour, ZSpanFor<Opaque>(RASTER_ZMode));
}

void RASTER_ZHalfTri(const void* record) {
  const auto* t = static_cast<const ZTriangle*>(record);
  DrawZ(record, 0, t->colour & kAverageMask, ZSpanFor<Average>(RASTER_ZMode));
}

void RASTER_ZAlphaTri(const void* record) {
  const auto* t = static_cast<const ZAlphaTriangle*>(record);
  DrawZ(record, t->alpha, t->colour, ZSpanFor<Blend>(RASTER_ZMode));
}

void RASTER_SolidTri(const void* record) {
  uint32_t colour = static_cast<const Triangle2D*>(record)->colour;
  if (useReference) DrawPlain<PlainSpan<Opaque>>(record, 0, colour);
  else drawSolid(record, 0, colour);
}

void RASTER_HalfTri(const void* record) {
  uint32_t colour = static_cast<const Triangle2D*>(record)->colour;
  if (useReference) DrawPlain<PlainSpan<Average>>(record, 0, colour);
  else DrawPlain<AverageSpanPairs>(record, 0, colour);
}

void RASTER_AlphaTri(const void* record) {
  const auto* t = static_cast<const AlphaTriangle2D*>(record);
  DrawPlain<PlainSpan<Blend>>(record, t->alpha, t->colour);
}

void RASTER_SetRows(int32_t first, int32_t last) {
  rowsFirst = std::max(first, 0);
  rowsLast = last;
}

void RASTER_UseReferenceSpans(bool reference) { useReference = reference; }
