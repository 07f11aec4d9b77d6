// Bezier flare scene: the surface, its animation, the projection of the point
// grid and the additive flare sprite.
#include "scenes/flare_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/view3d.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "runtime/parallel.h"
#include "scene3d/matrix.h"
#include "scenes/frame_art.h"
#include "scenes/frame_scale.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kFlareFile = "bezier\\flare1.tga";
constexpr uint16_t kCurves = 5;
constexpr uint32_t kPointsPerCurve = 4;
constexpr uint32_t kCurveFlags = 1;  // open
constexpr int32_t kGridPoints = FLARE_GRID_SIDE * FLARE_GRID_SIDE;
constexpr float kStartZ = 30.0f;
constexpr float kCurveX[kCurves] = {-950.0f, -250.0f, 0.0f, 250.0f, 950.0f};
constexpr float kPointY[kPointsPerCurve] = {700.0f, 200.0f, -200.0f, -700.0f};
constexpr float kSizeScale = 20000.0f;  // sprite pixels at distance 1
constexpr const char* kLargeFlareFile = "bezier\\flare1_large.tga";  // the same flare 512 texels square

// Everything the scene holds between Init and Close.
// A sprite of the frame: centre and size.
struct Sprite {
  int32_t sx, sy, size;
};

struct State {
  TImage* flare;
  int32_t side;  // texels across a row of the flare that the sprite uses (64 on a 400 x 300 frame)
  BezierCurve curves[kCurves];
  BezierSurface surface;
  BezierPoint* grid;
  Sprite* sprites;  // the frame's sprites in drawing order, one per grid point at most
  Matrix viewMatrix;
};
State g = {};

// True when every curve and cross curve holds all its points (a failed GetMem
// leaves one short).
bool SurfaceComplete() {
  if (g.surface.curveCount != kCurves || !g.surface.crossCurves) return false;
  for (uint16_t i = 0; i < kCurves; ++i)
    if (g.curves[i].count != kPointsPerCurve) return false;
  for (uint32_t k = 0; k < kPointsPerCurve; ++k)
    if (g.surface.crossCurves[k].count != kCurves) return false;
  return true;
}

// Builds the five curves of the start table and the surface over them.
bool BuildSurface() {
  for (uint16_t i = 0; i < kCurves; ++i) {
    BEZIER_CurveInit(&g.curves[i], kPointsPerCurve, kCurveFlags);
    for (float y : kPointY) BEZIER_CurveAddPoint(&g.curves[i], kCurveX[i], y, kStartZ);
  }
  BEZIER_SurfaceInit(&g.surface, kCurves);
  for (const BezierCurve& c : g.curves) BEZIER_SurfaceAddCurve(&g.surface, &c);
  return SurfaceComplete();
}

// Gives back everything the scene holds (any part may be missing).
void Release() {
  if (g.grid) FreeMem(g.grid);
  if (g.sprites) FreeMem(g.sprites);
  BEZIER_SurfaceFree(&g.surface);
  for (BezierCurve& c : g.curves) BEZIER_CurveFree(&c);
  BEZIER_Close();
  if (g.flare) IMAGE_Free(g.flare);
  g = {};
}

// Reads control point k of curve i, lets `change` replace some coordinates,
// and writes it back.
template <typename Change>
void MovePoint(uint16_t i, uint16_t k, Change change) {
  BezierPoint p;
  BEZIER_SurfaceGetPoint(&p, &g.surface, i, k);
  change(p);
  BEZIER_SurfaceSetPoint(&g.surface, i, k, &p);
}

// The six inner control points for fraction f; the coordinates not named keep
// their values.
void MoveControlPoints(float f) {
  float a1 = 35.0f * f, a2 = 26.0f * f, a3 = 24.0f * f, a4 = 30.0f * f;
  MovePoint(1, 1, [&](BezierPoint& p) {
    p.x = -350.0f * std::cos(a4);
    p.z = 750.0f * std::sin(a1);
  });
  MovePoint(1, 2, [&](BezierPoint& p) {
    p.x = 650.0f * std::cos(a3);
    p.y = 250.0f * std::sin(a1);
    p.z = -1000.0f * std::sin(a2);
  });
  MovePoint(2, 1, [&](BezierPoint& p) {
    p.x = 750.0f * std::sin(a4);
    p.y = -250.0f * std::sin(a2);
    p.z = 2610.0f * std::cos(a3);
  });
  MovePoint(2, 2, [&](BezierPoint& p) {
    p.y = 450.0f * std::cos(a3);
    p.z = -1110.0f * std::sin(a4);
  });
  MovePoint(3, 1, [&](BezierPoint& p) {
    p.x = 350.0f * std::sin(a1);
    p.z = -2750.0f * std::sin(a3);
  });
  MovePoint(3, 2, [&](BezierPoint& p) {
    p.x = -250.0f * std::cos(a1);
    p.z = 1750.0f * std::sin(a2);
  });
}

inline uint32_t AddTexel(uint32_t pixel, uint32_t texel) {
  // Byte-wise sums of the three colour bytes without carries between them,
  // then every byte whose sum passed 255 set to 255.
  constexpr uint32_t kLow7 = 0x007F7F7Fu, kHigh = 0x00808080u;
  uint32_t a = pixel & 0x00FFFFFFu, b = texel & 0x00FFFFFFu;
  uint32_t sum = ((a & kLow7) + (b & kLow7)) ^ ((a ^ b) & kHigh);
  uint32_t carry = ((a & b) | ((a | b) & ~sum)) & kHigh;
  uint32_t saturated = (carry >> 7) * 0xFFu;
  return (texel & 0xFF000000u) | sum | saturated;
}


// Adds `count` texels of a texture row to consecutive pixels, the texel
// column advancing by `step` (8.8 fixed point) from `u`; four at a time with
// SSE2's saturating byte additions where the processor has them.
void AddSpan(uint32_t* pixel, const uint32_t* texelRow, int32_t u, int32_t step, int32_t count) {
  int32_t n = 0;
#if defined(__SSE2__)
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF), fourth = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; n + 4 <= count; n += 4, u += 4 * step) {
    __m128i t = _mm_setr_epi32(int32_t(texelRow[u >> 8]), int32_t(texelRow[(u + step) >> 8]),
                               int32_t(texelRow[(u + 2 * step) >> 8]), int32_t(texelRow[(u + 3 * step) >> 8]));
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + n));
    __m128i sum = _mm_and_si128(_mm_adds_epu8(p, t), colours);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + n), _mm_or_si128(sum, _mm_and_si128(t, fourth)));
  }
#endif
  for (; n < count; ++n, u += step) pixel[n] = AddTexel(pixel[n], texelRow[u >> 8]);
}

// The rows [rowFirst, rowLast) of a sprite (FLARE_Sprite): the frame's rows
// are split among the worker pool's threads, each drawing every sprite in order.
void SpriteRows(int32_t sx, int32_t sy, int32_t size, int32_t rowFirst, int32_t rowLast) {
  if (!g.flare || !GBL_Bits || size < 1) return;
  int64_t x0 = int64_t{sx} - (size >> 1), y0 = int64_t{sy} - (size >> 1);
  if (x0 >= GBL_Width || x0 + size <= 0 || y0 >= rowLast || y0 + size <= rowFirst) return;
  int32_t step = g.side * 256 / size;  // 8.8 fixed point: `side` texels across the sprite (16384 / size)
  // Visible columns [c0, c1) and rows [r0, r1) of the sprite, clipped on all sides.
  auto c0 = static_cast<int32_t>(x0 < 0 ? -x0 : 0), r0 = static_cast<int32_t>(y0 < rowFirst ? rowFirst - y0 : 0);
  auto c1 = static_cast<int32_t>(x0 + size > GBL_Width ? GBL_Width - x0 : size);
  auto r1 = static_cast<int32_t>(y0 + size > rowLast ? rowLast - y0 : size);
  const auto* texels = reinterpret_cast<const uint32_t*>(g.flare->bits);
  for (int32_t j = r0; j < r1; ++j) {
    const uint32_t* texelRow = texels + static_cast<int64_t>((j * step) >> 8) * g.side;
    uint32_t* pixel = GBL_Bits + (y0 + j) * GBL_Pitch + x0 + c0;
    AddSpan(pixel, texelRow, c0 * step, step, c1 - c0);
  }
}

}  // namespace

bool FLARE_Init() {
  LOG_Message("Initializing Dunor Bezier");
  // On frames other than 400 x 300 the flare comes from the large picture,
  // resampled to 64 s texels square (scale rule).
  float scale = SCALE_Factor();
  g.flare = scale == 1.0f ? IMAGE_Load(kFlareFile, 32, false)
                          : ART_LoadScaled(kFlareFile, kLargeFlareFile, 32, FLARE_TEXTURE_SIDE, FLARE_TEXTURE_SIDE, scale);
  if (!g.flare) return false;
  g.side = scale == 1.0f ? static_cast<int32_t>(FLARE_TEXTURE_SIDE) : g.flare->width;
  if (g.flare->width < g.side || g.flare->height < g.side) {
    LOG_Error("Flare picture %s is %ix%i; it must be at least %ux%u", kFlareFile, g.flare->width,
              g.flare->height, FLARE_TEXTURE_SIDE, FLARE_TEXTURE_SIDE);
    Release();
    return false;
  }
  // Each step below reports its own memory failure through GetMem.
  if (!BEZIER_Init() || !BuildSurface()) {
    Release();
    return false;
  }
  g.grid = static_cast<BezierPoint*>(GetMem(kGridPoints * sizeof(BezierPoint)));
  g.sprites = static_cast<Sprite*>(GetMem(kGridPoints * sizeof(Sprite)));
  if (!g.grid || !g.sprites) {
    Release();
    return false;
  }
  LOG_Message("Dunor Bezier initialized!");
  return true;
}

void FLARE_Close() {
  LOG_Message("Closing Dunor Bezier");
  Release();
  LOG_Message("Dunor Bezier closed!");
}

void FLARE_Register() { GUIO_AddPublicFunction(FLARE_Scene1, "dunorBEZIER_Scene1"); }

void FLARE_Scene1(float f) {
  if (!g.grid) return;
  MoveControlPoints(f);
  CameraLookAt(&g.viewMatrix, Vector{0.0f, 0.0f, 800.0f * f + 200.0f}, Vector{0.0f, 0.0f, 0.0f},
               360.0f * f);
  if (GBL3D_MainView) VIEW3D_SetCurrent(GBL3D_MainView);
  BEZIER_Surface(g.grid, &g.surface, FLARE_GRID_SIDE, FLARE_GRID_SIDE);
  int32_t count = 0;
  for (int32_t n = 0; n < kGridPoints; ++n) {
    Sprite& s = g.sprites[count];
    if (FLARE_Project(&g.viewMatrix, &g.grid[n], &s.sx, &s.sy, &s.size)) ++count;
  }
  // Saturating sums in the same order per pixel: the rows can be drawn apart.
  PARALLEL_For(0, GBL_Height, 0, [count](int32_t first, int32_t last) {
    for (int32_t k = 0; k < count; ++k) SpriteRows(g.sprites[k].sx, g.sprites[k].sy, g.sprites[k].size, first, last);
  });
}

bool FLARE_Project(const Matrix* v, const BezierPoint* p, int32_t* sx, int32_t* sy, int32_t* size) {
  const float* m = v->m;
  float zc = m[8] * p->x + m[9] * p->y + m[10] * p->z + m[11];
  if (!(zc > 0.0f)) return false;
  float w = 1.0f / zc;
  float xc = m[0] * p->x + m[1] * p->y + m[2] * p->z + m[3];
  float yc = m[4] * p->x + m[5] * p->y + m[6] * p->z + m[7];
  // Rounded and tested as floats: a point near the camera plane lands far
  // beyond any integer range.
  float x = std::nearbyint(GBL3D_CenterX + GBL3D_FactorX * xc * w);
  float y = std::nearbyint(GBL3D_CenterY - GBL3D_FactorY * yc * w);
  if (!(x > 0.0f && x < static_cast<float>(GBL_Width) && y > 0.0f &&
        y < static_cast<float>(GBL_Height)))
    return false;
  // Sizes in pixels scale with the frame (scale rule): exactly the Part's at 400 x 300.
  float scale = SCALE_Factor();
  auto least = static_cast<float>(SCALE_Size(FLARE_MIN_SIZE, scale)), most = static_cast<float>(SCALE_Size(FLARE_MAX_SIZE, scale));
  float s = std::floor(kSizeScale * scale * w);
  *sx = static_cast<int32_t>(x);
  *sy = static_cast<int32_t>(y);
  *size = static_cast<int32_t>(s < least ? least : s > most ? most : s);
  return true;
}

uint32_t FLARE_AddTexel(uint32_t pixel, uint32_t texel) { return AddTexel(pixel, texel); }

void FLARE_Sprite(int32_t sx, int32_t sy, int32_t size) { SpriteRows(sx, sy, size, 0, GBL_Height); }

FLARE_State FLARE_GetState() { return {g.flare, &g.surface, g.grid, &g.viewMatrix}; }
