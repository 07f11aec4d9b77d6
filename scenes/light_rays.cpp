// The letters scene's light rays.
//
// The fast path rests on two facts of the walk. A ray's brightness h can
// only grow while i / s < d, so after the first steps (or once h reaches 255)
// every later pixel gets min(d + h, 255) with h fixed. And of the rays the
// light casts, those towards the band's top row never touch a pixel of those
// towards its bottom row but the light's own (whose value every ray writes
// alike), and the same holds for the rays to the left and to the right
// column: so each of the four fans can be cast whole, one after the other,
// and within a fan a ray need not write a pixel that the next ray of the fan
// visits at the same step (it overwrites it at once).
#include "scenes/light_rays.h"
#include "runtime/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A walk's 16.16 column starts at the middle of the light's pixel, so that the
// rays to either side leave its column after the same half pixel (from its
// left edge, the rays going left left it at once and those going right did
// not: a seam down the light's column). Rows start at the pixel's top edge.
constexpr int32_t kColumnStart = 32768;

// A ray's walk: steps and 16.16 increments.
struct Walk {
  int32_t n, stepX, stepY;
};

Walk StartWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  int64_t n = std::llabs(std::llabs(dx) > std::llabs(dy) ? dx : dy);
  Walk w{};
  // Longer walks than the frame's diagonal can only leave it; they are cut at 2^30 steps.
  w.n = static_cast<int32_t>(std::min<int64_t>(n, int64_t{1} << 30));
  if (n != 0) {
    w.stepX = static_cast<int32_t>(dx * 65536 / n);
    w.stepY = static_cast<int32_t>(dy * 65536 / n);
  }
  return w;
}

// The first step at which no density can add to h any more.
int32_t GatherEnd(const RAYS_Source& l) {
  int64_t end = (int64_t{std::clamp(l.maxDensity, 0, 255)} * 65536 + l.invScale - 1) / l.invScale;
  return static_cast<int32_t>(std::min<int64_t>(end, int64_t{1} << 30));
}

// h's gain at step i over density d, 16.16: ((d - i / s) >> 2) / s while positive.
inline int64_t Gain(int32_t d, int64_t i, int32_t invScale) {
  int64_t g = (int64_t{d} << 16) - i * invScale;
  return g > 0 ? (g >> 18) * invScale : 0;
}

// The steps [i, end) of a walk along x after its gathering (brightness
// `level`): column `column` moving by `dc`, 16.16 row y moving by dy. Until
// step `shared` the next ray, at 16.16 row ny moving by ndy, takes the pixel
// when it stands in the same row.
void ConstantAlongX(const RAYS_Field& f, int32_t level, int32_t i, int32_t shared, int32_t end, int32_t column,
                    int32_t dc, int32_t y, int32_t dy, int32_t ny, int32_t ndy) {
  const uint8_t* density = f.density;
  uint8_t* glow = f.glow;
  const int32_t* rows = f.rowOffsets;
  for (; i < shared; ++i, column += dc, y += dy, ny += ndy) {
    int32_t row = y >> 16;
    if ((ny >> 16) == row) continue;
    int32_t p = rows[row] + column;
    int32_t v = density[p] + level;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  for (; i < end; ++i, column += dc, y += dy) {
    int32_t p = rows[y >> 16] + column;
    int32_t v = density[p] + level;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

// The same for a walk along y: row `row` moving by `dr`, 16.16 column x by dx.
void ConstantAlongY(const RAYS_Field& f, int32_t level, int32_t i, int32_t shared, int32_t end, int32_t row,
                    int32_t dr, int32_t x, int32_t dx, int32_t nx, int32_t ndx) {
  const uint8_t* density = f.density;
  uint8_t* glow = f.glow;
  int32_t offset = f.rowOffsets[row], step = dr * f.pitch;
  for (; i < shared; ++i, offset += step, x += dx, nx += ndx) {
    int32_t column = x >> 16;
    if ((nx >> 16) == column) continue;
    int32_t p = offset + column;
    int32_t v = density[p] + level;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  for (; i < end; ++i, offset += step, x += dx) {
    int32_t p = offset + (x >> 16);
    int32_t v = density[p] + level;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

// Steps [i, end) of a ray, all inside the frame, from the 16.16 position
// (x, y) with brightness h (16.16). With a `next` ray (from the same start),
// the pixels it visits at the same step are left to it.
template <bool kNext>
void WalkSteps(const RAYS_Field& f, const RAYS_Source& l, const Walk& w, int32_t i, int32_t end, int32_t x, int32_t y,
               int64_t h, const Walk& next, int32_t nextX, int32_t nextY, int32_t gatherEnd) {
  const uint8_t* density = f.density;
  uint8_t* glow = f.glow;
  const int32_t* rows = f.rowOffsets;
  auto leftToNext = [&](int32_t step) {
    return kNext && step < next.n && (nextX >> 16) == (x >> 16) && (nextY >> 16) == (y >> 16);
  };
  auto advance = [&] {
    x += w.stepX;
    y += w.stepY;
    if (kNext) {
      nextX += next.stepX;
      nextY += next.stepY;
    }
  };
  for (int32_t stop = std::min(end, gatherEnd); i < stop && h < (int64_t{255} << 16); ++i, advance()) {
    int32_t p = rows[y >> 16] + (x >> 16);
    int32_t d = density[p];
    h += Gain(d, i, l.invScale);
    if (leftToNext(i)) continue;
    int64_t v = d + (h >> 16);
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  if (i >= end) return;
  auto level = static_cast<int32_t>(std::min<int64_t>(h >> 16, 255));
  // A walk and its next ray both along x (or both along y) stand in the same
  // column (row) at every step: only their rows (columns) are compared.
  bool alongX = w.stepX == 65536 || w.stepX == -65536, alongY = w.stepY == 65536 || w.stepY == -65536;
  int32_t shared = kNext ? std::clamp(next.n, i, end) : i;  // steps the next ray also takes
  if (alongX && (!kNext || next.stepX == w.stepX)) {
    ConstantAlongX(f, level, i, shared, end, x >> 16, w.stepX > 0 ? 1 : -1, y, w.stepY, nextY, next.stepY);
    return;
  }
  if (alongY && (!kNext || next.stepY == w.stepY)) {
    ConstantAlongY(f, level, i, shared, end, y >> 16, w.stepY > 0 ? 1 : -1, x, w.stepX, nextX, next.stepX);
    return;
  }
  for (; i < end; ++i, advance()) {
    if (leftToNext(i)) continue;
    int32_t p = rows[y >> 16] + (x >> 16);
    int32_t v = density[p] + level;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

// The whole of a ray between two points inside the frame, the pixels of `next` left to it.
void CastInside(const RAYS_Field& f, const RAYS_Source& l, int32_t x0, int32_t y0, const Walk& w, const Walk* next,
                int32_t gatherEnd) {
  int64_t h = int64_t{l.h0} << 16;
  if (next)
    WalkSteps<true>(f, l, w, 0, w.n, x0 * 65536 + kColumnStart, y0 * 65536, h, *next, x0 * 65536 + kColumnStart,
                    y0 * 65536, gatherEnd);
  else
    WalkSteps<false>(f, l, w, 0, w.n, x0 * 65536 + kColumnStart, y0 * 65536, h, w, 0, 0, gatherEnd);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows the steps [*lo, *hi) to those whose 16.16 position start + i × step lies in [0, limit).
void ClipSteps(int64_t start, int64_t step, int64_t limit, int64_t* lo, int64_t* hi) {
  if (step > 0) {
    *lo = std::max(*lo, CeilDiv(-start, step));
    *hi = std::min(*hi, CeilDiv(limit - start, step));
  } else if (step < 0) {
    *lo = std::max(*lo, FloorDiv(start - limit, -step) + 1);
    *hi = std::min(*hi, FloorDiv(start, -step) + 1);
  } else if (start < 0 || start >= limit) {
    *hi = *lo;
  }
}

bool Inside(const RAYS_Field& f, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < f.width && y < f.height; }

// One fan: the rays to `count` targets in order, target k at (x + k × dx, y + k × dy).
void CastFan(const RAYS_Field& f, const RAYS_Source& l, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t count,
             int32_t gatherEnd) {
  Walk w = StartWalk(l.cx, l.cy, x, y);
  for (int32_t k = 0; k < count; ++k) {
    if (k + 1 < count) {
      Walk next = StartWalk(l.cx, l.cy, x + (k + 1) * dx, y + (k + 1) * dy);
      CastInside(f, l, l.cx, l.cy, w, &next, gatherEnd);
      w = next;
    } else {
      CastInside(f, l, l.cx, l.cy, w, nullptr, gatherEnd);
    }
  }
}

// Whether the rays of RAYS_Light go in four fans (see there), else one by one.
bool CastsFans(const RAYS_Field& f, const RAYS_Source& l, int32_t first, int32_t last) {
  int32_t rise = std::max(l.cy - first, last - 1 - l.cy);
  return first < l.cy && l.cy < last - 1 && l.cx > 0 && l.cx < f.width - 1 && l.cx >= rise &&
         f.width - 1 - l.cx >= rise;
}

// The rays of one light, in the order RAYS_Light casts them, for the shared
// walk: ray k's walk, and per band of rows its brightness where it enters the band.
struct SharedRays {
  const RAYS_Field* f;
  const RAYS_Source* l;
  int32_t first, last, gatherEnd, count, bands;
  bool fans;
  std::vector<Walk> walks;
  std::vector<int64_t> entry;     // count x bands: h (16.16) at the first step inside the band
  std::vector<int32_t> bandRows;  // bands + 1 row limits
};
SharedRays shared;  // kept between frames: its vectors only grow

// The target of ray k, and whether the next ray is its fan's next.
void RayTarget(const SharedRays& r, int32_t k, int32_t* x, int32_t* y, bool* hasNext) {
  int32_t w = r.f->width, h = r.last - r.first;
  if (!r.fans) {  // per column the top then the bottom row, then per row the left then the right column
    *hasNext = false;
    if (k < 2 * w) {
      *x = k / 2;
      *y = (k & 1) ? r.last - 1 : r.first;
    } else {
      *x = ((k - 2 * w) & 1) ? w - 1 : 0;
      *y = r.first + (k - 2 * w) / 2;
    }
    return;
  }
  int32_t fanEnd;
  if (k < w) *x = k, *y = r.first, fanEnd = w;
  else if (k < 2 * w) *x = k - w, *y = r.last - 1, fanEnd = 2 * w;
  else if (k < 2 * w + h) *x = 0, *y = r.first + k - 2 * w, fanEnd = 2 * w + h;
  else *x = w - 1, *y = r.first + k - 2 * w - h, fanEnd = 2 * w + 2 * h;
  *hasNext = k + 1 < fanEnd;
}

// The steps [*lo, *hi) of walk w from the light that lie in band b's rows.
void BandSteps(const SharedRays& r, const Walk& w, int32_t b, int64_t* lo, int64_t* hi) {
  *lo = 0;
  *hi = w.n;
  int32_t top = r.bandRows[b], bottom = r.bandRows[b + 1];
  ClipSteps(int64_t{r.l->cy - top} * 65536, w.stepY, int64_t{bottom - top} * 65536, lo, hi);
}

// Rays [a, b): the walk, and the brightness gathered before each band's first step.
void GatherRays(const SharedRays& r, int32_t a, int32_t b) {
  const RAYS_Field& f = *r.f;
  const RAYS_Source& l = *r.l;
  for (int32_t k = a; k < b; ++k) {
    int32_t tx, ty;
    bool hasNext;
    RayTarget(r, k, &tx, &ty, &hasNext);
    Walk w = StartWalk(l.cx, l.cy, tx, ty);
    shared.walks[static_cast<size_t>(k)] = w;
    int64_t x = int64_t{l.cx} * 65536 + kColumnStart, y = int64_t{l.cy} * 65536;
    int64_t h = int64_t{l.h0} << 16;
    int32_t i = 0, stop = std::min(w.n, r.gatherEnd);
    // Bands in the order the ray meets them.
    for (int32_t n = 0; n < r.bands; ++n) {
      int32_t band = w.stepY >= 0 ? n : r.bands - 1 - n;
      int64_t lo, hi;
      BandSteps(r, w, band, &lo, &hi);
      if (lo >= hi) continue;
      for (auto target = static_cast<int32_t>(std::min<int64_t>(lo, stop)); i < target && h < (int64_t{255} << 16);
           ++i) {
        int64_t p = f.rowOffsets[(y + int64_t{i} * w.stepY) >> 16] + ((x + int64_t{i} * w.stepX) >> 16);
        h += Gain(f.density[p], i, l.invScale);
      }
      shared.entry[static_cast<size_t>(k) * r.bands + band] = h;
    }
  }
}

// Bands [a, b): every ray in order over the band's rows.
void WalkBands(const SharedRays& r, int32_t a, int32_t b) {
  const RAYS_Source& l = *r.l;
  int64_t x0 = int64_t{l.cx} * 65536 + kColumnStart, y0 = int64_t{l.cy} * 65536;
  for (int32_t band = a; band < b; ++band) {
    int32_t top = r.bandRows[static_cast<size_t>(band)], bottom = r.bandRows[static_cast<size_t>(band) + 1];
    for (int32_t k = 0; k < r.count; ++k) {
      int32_t tx, ty;
      bool hasNext;
      RayTarget(r, k, &tx, &ty, &hasNext);
      // A ray stays between the light's row and its target's.
      if (std::max(l.cy, ty) < top || std::min(l.cy, ty) >= bottom) continue;
      const Walk& w = shared.walks[static_cast<size_t>(k)];
      int64_t lo, hi;
      BandSteps(r, w, band, &lo, &hi);
      if (lo >= hi) continue;
      int64_t h = shared.entry[static_cast<size_t>(k) * r.bands + band];
      auto x = static_cast<int32_t>(x0 + lo * w.stepX), y = static_cast<int32_t>(y0 + lo * w.stepY);
      if (hasNext) {
        const Walk& next = shared.walks[static_cast<size_t>(k) + 1];
        WalkSteps<true>(*r.f, l, w, static_cast<int32_t>(lo), static_cast<int32_t>(hi), x, y, h, next,
                        static_cast<int32_t>(x0 + lo * next.stepX), static_cast<int32_t>(y0 + lo * next.stepY),
                        r.gatherEnd);
      } else {
        WalkSteps<false>(*r.f, l, w, static_cast<int32_t>(lo), static_cast<int32_t>(hi), x, y, h, w, 0, 0,
                         r.gatherEnd);
      }
    }
  }
}

}  // namespace

int32_t RAYS_InvScale(float s) {
  if (!(s > 0.0f)) return 65536;
  double inv = std::nearbyint(65536.0 / static_cast<double>(s));
  return static_cast<int32_t>(std::clamp(inv, 1.0, 1073741824.0));
}

void RAYS_Cast(const RAYS_Field& f, const RAYS_Source& l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Walk w = StartWalk(x0, y0, x1, y1);
  if (w.n == 0) return;
  int32_t gatherEnd = GatherEnd(l);
  if (Inside(f, x0, y0) && Inside(f, x1, y1)) {
    CastInside(f, l, x0, y0, w, nullptr, gatherEnd);
    return;
  }
  // Only the steps inside the frame are walked (a line meets the frame in one stretch).
  int64_t lo = 0, hi = w.n;
  int64_t startX = int64_t{x0} * 65536 + kColumnStart, startY = int64_t{y0} * 65536;
  ClipSteps(startX, w.stepX, int64_t{f.width} * 65536, &lo, &hi);
  ClipSteps(startY, w.stepY, int64_t{f.height} * 65536, &lo, &hi);
  if (lo >= hi) return;
  // Steps before the frame gather nothing; h starts as it was.
  auto x = static_cast<int32_t>(startX + lo * w.stepX), y = static_cast<int32_t>(startY + lo * w.stepY);
  WalkSteps<false>(f, l, w, static_cast<int32_t>(lo), static_cast<int32_t>(hi), x, y, int64_t{l.h0} << 16, w, 0, 0,
                   gatherEnd);
}

void RAYS_CastPlain(const RAYS_Field& f, const RAYS_Source& l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Walk w = StartWalk(x0, y0, x1, y1);
  int64_t h = int64_t{l.h0} << 16;
  int64_t x = int64_t{x0} * 65536 + kColumnStart, y = int64_t{y0} * 65536;
  for (int64_t i = 0; i < w.n; ++i, x += w.stepX, y += w.stepY) {
    int64_t px = x >> 16, py = y >> 16;
    if (px < 0 || py < 0 || px >= f.width || py >= f.height) continue;
    int64_t p = py * f.pitch + px;
    int32_t d = f.density[p];
    int64_t g = (int64_t{d} << 16) - i * l.invScale;
    if (g > 0) h += (g >> 18) * l.invScale;
    int64_t v = std::min<int64_t>(d + (h >> 16), 255);
    f.glow[p] = static_cast<uint8_t>(v);
  }
}

void RAYS_Light(const RAYS_Field& f, const RAYS_Source& l, int32_t first, int32_t last) {
  if (first >= last) return;
  int32_t gatherEnd = GatherEnd(l);
  bool inside = Inside(f, l.cx, l.cy) && first >= 0 && last <= f.height;
  // The rays to the left and to the right column share no pixel but the
  // light's only while each steps a whole column at a time.
  if (inside && CastsFans(f, l, first, last)) {
    CastFan(f, l, 0, first, 1, 0, f.width, gatherEnd);
    CastFan(f, l, 0, last - 1, 1, 0, f.width, gatherEnd);
    CastFan(f, l, 0, first, 0, 1, last - first, gatherEnd);
    CastFan(f, l, f.width - 1, first, 0, 1, last - first, gatherEnd);
    return;
  }
  // The light on the band's edge or outside it: the rays one by one in their order.
  for (int32_t x = 0; x < f.width; ++x) {
    RAYS_Cast(f, l, l.cx, l.cy, x, first);
    RAYS_Cast(f, l, l.cx, l.cy, x, last - 1);
  }
  for (int32_t y = first; y < last; ++y) {
    RAYS_Cast(f, l, l.cx, l.cy, 0, y);
    RAYS_Cast(f, l, l.cx, l.cy, f.width - 1, y);
  }
}

void RAYS_LightPlain(const RAYS_Field& f, const RAYS_Source& l, int32_t first, int32_t last) {
  for (int32_t x = 0; x < f.width; ++x) {
    RAYS_CastPlain(f, l, l.cx, l.cy, x, first);
    RAYS_CastPlain(f, l, l.cx, l.cy, x, last - 1);
  }
  for (int32_t y = first; y < last; ++y) {
    RAYS_CastPlain(f, l, l.cx, l.cy, 0, y);
    RAYS_CastPlain(f, l, l.cx, l.cy, f.width - 1, y);
  }
}

void RAYS_LightShared(const RAYS_Field& f, const RAYS_Source& l, int32_t first, int32_t last) {
  int32_t threads = PARALLEL_Threads();
  bool inside = Inside(f, l.cx, l.cy) && first >= 0 && last <= f.height;
  if (threads <= 1 || first >= last || !inside) {
    RAYS_Light(f, l, first, last);
    return;
  }
  SharedRays& r = shared;
  r.f = &f;
  r.l = &l;
  r.first = first;
  r.last = last;
  r.gatherEnd = GatherEnd(l);
  r.fans = CastsFans(f, l, first, last);
  r.count = 2 * f.width + 2 * (last - first);
  // The rows the rays pass, in three bands per thread (the rays crowd near the
  // light, and a busy core holds up less of the frame).
  int32_t top = std::min(first, l.cy), bottom = std::max(last, l.cy + 1);
  r.bands = std::min(3 * threads, bottom - top);
  r.bandRows.resize(static_cast<size_t>(r.bands) + 1);
  for (int32_t b = 0; b <= r.bands; ++b) r.bandRows[static_cast<size_t>(b)] = PARALLEL_BandStart(top, bottom, r.bands, b);
  if (r.walks.size() < static_cast<size_t>(r.count)) r.walks.resize(static_cast<size_t>(r.count));
  size_t entries = static_cast<size_t>(r.count) * static_cast<size_t>(r.bands);
  if (r.entry.size() < entries) r.entry.resize(entries);
  PARALLEL_For(0, r.count, 0, [&r](int32_t a, int32_t b) { GatherRays(r, a, b); });
  PARALLEL_For(0, r.bands, r.bands, [&r](int32_t a, int32_t b) { WalkBands(r, a, b); });
}
