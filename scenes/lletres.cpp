// The letters scene: smoke, light rays and the spinning 3D letters.
#include "scenes/lletres_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/zorder.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scenes/frame_picture.h"
#include "scenes/scroll.h"
#include "video/misc.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr float kPi = 3.141621f;      // the production's pi
constexpr float kTwoPi = 6.283242f;
constexpr int32_t kBandMargin = 50;    // rows kept dark above and below the band by Action1 and Layer1
constexpr int32_t kMaxSide = 32767;    // the 16.16 walk's limit on the frame's width and height

// One letter pass: turn (degrees per unit of a + wobble), place, colours (red, green, blue), blend.
struct Pass {
  float degreesPerUnit;
  float tx, ty, tz;
  uint8_t highlight[3];
  uint8_t ambient[3];
  uint32_t blend;
};

// 286.4763 and 229.18105 are 5 and 4 radians in degrees.
constexpr Pass kPasses[3] = {
    {286.4763f, 180, 0, -150, {0, 255, 255}, {0, 0, 0}, 0},
    {-286.4763f, 180, 200, -150, {0, 255, 255}, {32, 32, 32}, 1},
    {229.18105f, 100, 250, -100, {0, 127, 127}, {0, 32, 32}, 1},
};

LLETRES_State g = {};

// Releases everything Init took and returns the state to its start values.
void Release() {
  if (g.background) IMAGE_Free(g.background);
  if (g.smoke) IMAGE_Free(g.smoke);
  if (g.mask) IMAGE_Free(g.mask);
  if (g.density) FreeMem(g.density);
  if (g.glow) FreeMem(g.glow);
  if (g.rowOffsets) FreeMem(g.rowOffsets);
  delete g.scene;
  g = {};
}

// The three pictures: background and mask at the frame's size, smoke at 128 x 128.
bool LoadPictures() {
  g.background = FRAMEPIC_Load("fons\\fons1.jpg", 32, false);
  if (!g.background) return false;
  g.mask = FRAMEPIC_Load("lletres\\lletres.gif", 8, false);
  if (!g.mask) return false;
  g.smoke = IMAGE_Load("lletres\\fum.gif", 8, false);
  if (!g.smoke) return false;
  if (g.smoke->width != LLETRES_SMOKE_SIZE || g.smoke->height != LLETRES_SMOKE_SIZE) {
    LOG_Message("Resampling lletres\\fum.gif from %ix%i to %ix%i", g.smoke->width, g.smoke->height,
                LLETRES_SMOKE_SIZE, LLETRES_SMOKE_SIZE);
    TImage* resampled = FRAMEPIC_Resample(g.smoke, LLETRES_SMOKE_SIZE, LLETRES_SMOKE_SIZE);
    IMAGE_Free(g.smoke);
    g.smoke = resampled;
    if (!g.smoke) {
      LOG_Error("Could not resample lletres\\fum.gif");
      return false;
    }
  }
  return true;
}

// The density and glow buffers (cleared once) and the row offsets, for the current view.
bool MakeBuffers() {
  g.width = GBL_Width;
  g.height = GBL_Height;
  g.pitch = GBL_Pitch;
  auto pixels = static_cast<uint32_t>(GBL_Pixels);
  g.density = static_cast<uint8_t*>(GetMem(pixels));
  g.glow = static_cast<uint8_t*>(GetMem(pixels));
  g.rowOffsets = static_cast<int32_t*>(GetMem(static_cast<uint32_t>(g.height) * sizeof(int32_t)));
  if (!g.density || !g.glow || !g.rowOffsets) return false;
  std::memset(g.density, 0, pixels);
  std::memset(g.glow, 0, pixels);
  for (int32_t r = 0; r < g.height; ++r) g.rowOffsets[r] = r * g.pitch;
  g.bandStart = g.height;
  g.bandEnd = 0;
  g.lightLevel = 0;
  g.wobble = 0;
  return true;
}

// The letters mesh: object 0 of "eng\eng.t3d", baked in its colour.
bool LoadLetters() {
  g.scene = MEM_New<T3DScene>("the letters scene");
  if (!g.scene || !g.scene->Load("eng\\eng.t3d", "")) return false;
  g.letters = g.scene->BakeObject(0, 0, 127, 127);
  return g.letters != nullptr;
}

// Whether the buffers fit the current view (made for another frame size they are not used).
bool FrameReady() {
  if (!g.density || !GBL_Bits) return false;
  if (GBL_Width == g.width && GBL_Height == g.height && GBL_Pitch == g.pitch) return true;
  if (!g.frameWarned) LOG_Message("LLETRES: the frame is %ix%i, the scene was made for %ix%i", GBL_Width, GBL_Height,
                                  g.width, g.height);
  g.frameWarned = true;
  return false;
}

// Whether the band holds rows (compared unsigned, as the band's limits are).
bool BandOpen() { return static_cast<uint32_t>(g.bandStart) < static_cast<uint32_t>(g.bandEnd); }

// The band's rows clipped to the frame: [*first, *last).
void BandRows(int32_t* first, int32_t* last) {
  *first = std::max(g.bandStart, 0);
  *last = std::min(g.bandEnd, g.height);
}

bool InFrame(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < g.width && y < g.height; }

// A ray's walk: steps, 16.16 increments and the starting brightness.
struct RayStart {
  int32_t n, stepX, stepY, h;
};

RayStart StartRay(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  int64_t n = std::llabs(dx) > std::llabs(dy) ? dx : dy;
  n = std::llabs(n);
  RayStart r{};
  // Longer walks than the frame's diagonal can only leave it; they are cut at 2^30 steps.
  r.n = static_cast<int32_t>(std::min<int64_t>(n, int64_t{1} << 30));
  if (n != 0) {
    r.stepX = static_cast<int32_t>(dx * 65536 / n);
    r.stepY = static_cast<int32_t>(dy * 65536 / n);
  }
  int32_t m = InFrame(x0, y0) ? g.mask->bits[static_cast<int64_t>(y0) * g.mask->bytesPerRow + x0] : 0;
  r.h = std::min(g.lightLevel + m / 4, 255);
  return r;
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

// A walk's position: the offset of its pixel's row and its 16.16 column, or
// its row in 16.16 and its pixel column. Every walk moves one whole row or one
// whole column per step (along its longer side): kByRows walks one row per step.
template <bool kByRows>
struct Cursor {
  const int32_t* rows;  // the row offsets (a local copy: the glow's byte stores may alias the scene's state)
  int32_t row, column;  // row offset (kByRows) or 16.16 row; 16.16 column (kByRows) or column
  int32_t rowStep, columnStep;
  int32_t Pixel() const { return kByRows ? row + (column >> 16) : rows[row >> 16] + column; }
  void Step() {
    row += rowStep;
    column += columnStep;
  }
};

// The walk over steps [i, end), all inside the frame. The smoke adds to h only
// while d > i, so only during the first `gather` steps (gather exceeds every
// density in the buffer); after that, and once h reaches 255, glow = min(d + h, 255).
template <bool kByRows>
void WalkFrom(Cursor<kByRows> c, int32_t i, int32_t end, int32_t h, int32_t gather) {
  const uint8_t* density = g.density;
  uint8_t* glow = g.glow;
  for (int32_t stop = std::min(end, gather); i < stop && h < 255; ++i, c.Step()) {
    int32_t p = c.Pixel();
    int32_t d = density[p];
    int32_t gain = d - i;
    h += (gain > 0 ? gain : 0) >> 2;
    int32_t v = d + h;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  for (; i < end; ++i, c.Step()) {
    int32_t p = c.Pixel();
    int32_t v = density[p] + h;
    glow[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

// The walk over steps [i, end) from the 16.16 position (x, y).
void Walk(int32_t i, int32_t end, int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t h, int32_t gather) {
  if (stepY == 65536 || stepY == -65536) {
    int32_t rowStep = stepY > 0 ? g.pitch : -g.pitch;
    WalkFrom(Cursor<true>{g.rowOffsets, g.rowOffsets[y >> 16], x, rowStep, stepX}, i, end, h, gather);
  } else {
    WalkFrom(Cursor<false>{g.rowOffsets, y, x >> 16, stepY, stepX > 0 ? 1 : -1}, i, end, h, gather);
  }
}

// One ray with the smoke gathered for at most `gather` steps (see Walk).
void CastRay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t gather) {
  RayStart r = StartRay(x0, y0, x1, y1);
  if (r.n == 0) return;
  if (InFrame(x0, y0) && InFrame(x1, y1)) {
    Walk(0, r.n, x0 * 65536, y0 * 65536, r.stepX, r.stepY, r.h, gather);
    return;
  }
  // Only the steps inside the frame are walked (a line meets the frame in one stretch).
  int64_t lo = 0, hi = r.n;
  int64_t startX = int64_t{x0} * 65536, startY = int64_t{y0} * 65536;
  ClipSteps(startX, r.stepX, int64_t{g.width} * 65536, &lo, &hi);
  ClipSteps(startY, r.stepY, int64_t{g.height} * 65536, &lo, &hi);
  if (lo >= hi) return;
  // Steps before the frame gather nothing; h starts as it was.
  auto x = static_cast<int32_t>(startX + lo * r.stepX), y = static_cast<int32_t>(startY + lo * r.stepY);
  Walk(static_cast<int32_t>(lo), static_cast<int32_t>(hi), x, y, r.stepX, r.stepY, r.h, gather);
}

// 1 + the largest density the smoke can write through the mask (at most 255):
// the rays of the scene's own light gather for that many steps at most.
int32_t GatherSteps() {
  int32_t smoke = 0, mask = 0;
  for (int32_t i = 0; i < LLETRES_SMOKE_SIZE * LLETRES_SMOKE_SIZE; ++i) smoke = std::max<int32_t>(smoke, g.smoke->bits[i]);
  for (int32_t i = 0; i < g.mask->bytesPerRow * g.mask->height; ++i) mask = std::max<int32_t>(mask, g.mask->bits[i]);
  return std::min(((smoke * mask) >> 8) + 1, 255);
}

// Brightens the background by the glow into the frame.
void BlendGlow() {
  if (g.pitch == g.width) {
    GLOW_Blend(GBL_Bits, reinterpret_cast<const uint32_t*>(g.background->bits), g.glow, GBL_Pixels);
    return;
  }
  for (int32_t r = 0; r < g.height; ++r)
    GLOW_Blend(GBL_Bits + g.rowOffsets[r], reinterpret_cast<const uint32_t*>(g.background->bits) + r * g.width,
               g.glow + g.rowOffsets[r], g.width);
}

}  // namespace

bool LLETRES_Init() {
  LOG_Message("Initializing LLETRES DUNOR");
  Release();
  // Rays walk the frame in 16.16 fixed point: sides up to 32767 pixels.
  if (!GBL_Bits || GBL_Width <= 0 || GBL_Height <= 0 || GBL_Pitch < GBL_Width || GBL_Width > kMaxSide ||
      GBL_Height > kMaxSide) {
    LOG_Error("LLETRES needs a frame of 1 to %i pixels a side to draw into", kMaxSide);
    return false;
  }
  if (!LoadPictures() || !MakeBuffers() || !LoadLetters()) {
    Release();
    return false;
  }
  g.gatherSteps = GatherSteps();
  return true;
}

void LLETRES_Close() {
  LOG_Message("Closing LLETRES DUNOR");
  Release();
}

void LLETRES_Register() {
  GUIO_AddPublicFunction(LLETRES_Scene1, "dunorLLETRES_Scene1");
  GUIO_AddPublicFunction(LLETRES_Action1, "dunorLLETRES_Action1");
  GUIO_AddPublicFunction(LLETRES_Layer1, "dunorLLETRES_Layer1");
  GUIO_AddPublicFunction(LLETRES_Layer2, "dunorLLETRES_Layer2");
  GUIO_AddPublicFunction(LLETRES_Layer3, "dunorLLETRES_Layer3");
  GUIO_AddPublicFunction(LLETRES_Layer4, "dunorLLETRES_Layer4");
  GUIO_AddPublicFunction(LLETRES_Layer5, "dunorLLETRES_Layer5");
  GUIO_AddPublicFunction(LLETRES_Layer6, "dunorLLETRES_Layer6");
  GUIO_AddPublicFunction(LLETRES_Layer7, "dunorLLETRES_Layer7");
  GUIO_AddPublicFunction(LLETRES_Layer9, "dunorLLETRES_Layer9");
}

void LLETRES_Scene1(float f) {
  if (!FrameReady()) return;
  LLETRES_Smoke(f);
  auto cx = static_cast<int32_t>(std::sin(kTwoPi * f) * static_cast<float>(GBL_HalfWidth - 10) +
                                 static_cast<float>(GBL_HalfWidth));
  LLETRES_Light(cx, GBL_HalfHeight - 20);
}

void LLETRES_Action1(float) {
  g.bandStart = kBandMargin;
  g.bandEnd = GBL_Height - kBandMargin;
  g.lightLevel = 0;
}

void LLETRES_Layer1(float f) {
  g.lightLevel = 255 - static_cast<int32_t>(255.0f * f);
  auto r = static_cast<int32_t>(static_cast<float>(GBL_HalfHeight - kBandMargin) * f);
  g.bandStart = GBL_HalfHeight - r;
  g.bandEnd = GBL_HalfHeight + r;
}

void LLETRES_Layer2(float) {
  if (!GBL_Bits || GBL_Width <= 0 || GBL_Height <= 0) return;
  auto width = static_cast<uint32_t>(GBL_Width);
  // Rows 0 .. start + 2 and end - 3 .. height - 1, clipped to the frame.
  int32_t top = std::clamp(g.bandStart + 3, 0, GBL_Height);
  int32_t bottom = std::clamp(g.bandEnd - 3, 0, GBL_Height);
  for (int32_t r = 0; r < top; ++r) MISC_Fill32(GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch, 0, width);
  for (int32_t r = std::max(bottom, top); r < GBL_Height; ++r)
    MISC_Fill32(GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch, 0, width);
  for (int32_t r = 0; r < GBL_Height; ++r) {
    uint32_t* row = GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch;
    row[0] = 0;
    row[GBL_Width - 1] = 0;
  }
}

void LLETRES_Layer3(float f) { g.lightLevel = static_cast<int32_t>(255.0f * f); }

void LLETRES_Layer4(float f) { g.wobble = std::sin(kPi * f) * 0.075f; }

void LLETRES_Layer5(float f) {
  float s = std::sin(kTwoPi * f);
  g.xOffset = 200.0f * s;
  g.zOffset = -200.0f * s;
  LLETRES_DrawLetters(f);
}

void LLETRES_Layer6(float f) {
  g.xOffset = 0;
  g.zOffset = 0;
  LLETRES_DrawLetters(f);
}

void LLETRES_Layer7(float f) {
  g.xOffset = 200.0f * f;
  g.zOffset = -200.0f * f;
  LLETRES_DrawLetters(f);
}

void LLETRES_Layer9(float f) { g.lightLevel = static_cast<int32_t>(std::fabs(std::sin(kPi * f) * 128.0f)); }

void LLETRES_Smoke(float f) {
  if (!FrameReady() || !BandOpen()) return;
  auto t = static_cast<int32_t>(256.0f * f);
  int32_t first, last;
  BandRows(&first, &last);
  const uint8_t* smoke = g.smoke->bits;
  for (int32_t y = first; y < last; ++y) {
    const uint8_t* smokeRow = smoke + ((y + t) & (LLETRES_SMOKE_SIZE - 1)) * LLETRES_SMOKE_SIZE;
    const uint8_t* maskRow = g.mask->bits + static_cast<int64_t>(y) * g.mask->bytesPerRow;
    uint8_t* out = g.density + g.rowOffsets[y];
    // A mask of 0 gives 0 through the product as well.
    for (int32_t x0 = 0; x0 < g.width; x0 += LLETRES_SMOKE_SIZE) {
      int32_t count = std::min(LLETRES_SMOKE_SIZE, g.width - x0);
      for (int32_t k = 0; k < count; ++k)
        out[x0 + k] = static_cast<uint8_t>((smokeRow[k] * maskRow[x0 + k]) >> 8);
    }
  }
}

void LLETRES_Light(int32_t cx, int32_t cy) {
  if (!FrameReady() || !BandOpen()) return;
  cx = std::clamp(cx, 0, g.width - 1);
  cy = std::clamp(cy, 0, g.height - 1);
  int32_t first, last;
  BandRows(&first, &last);
  if (first < last) {
    for (int32_t x = 0; x < g.width; ++x) {
      CastRay(cx, cy, x, first, g.gatherSteps);
      CastRay(cx, cy, x, last - 1, g.gatherSteps);
    }
    for (int32_t y = first; y < last; ++y) {
      CastRay(cx, cy, 0, y, g.gatherSteps);
      CastRay(cx, cy, g.width - 1, y, g.gatherSteps);
    }
  }
  BlendGlow();
}

void LLETRES_Ray(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (g.density && g.mask) CastRay(x0, y0, x1, y1, 255);
}

void LLETRES_RayPlain(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!g.density || !g.mask) return;
  RayStart r = StartRay(x0, y0, x1, y1);
  int32_t h = r.h;
  int64_t x = int64_t{x0} * 65536, y = int64_t{y0} * 65536;
  for (int64_t i = 0; i < r.n; ++i, x += r.stepX, y += r.stepY) {
    int64_t px = x >> 16, py = y >> 16;
    if (px < 0 || py < 0 || px >= g.width || py >= g.height) continue;
    int64_t p = py * g.pitch + px;
    int32_t d = g.density[p];
    if (d - i > 0) h += static_cast<int32_t>((d - i) >> 2);
    int32_t v = std::min(d + h, 255);
    g.glow[p] = static_cast<uint8_t>(v);
  }
}

void LLETRES_PassMatrix(int32_t pass, float a, Matrix* out) {
  const Pass& p = kPasses[std::clamp(pass, 0, 2)];
  Matrix view, rotation, translation, place;
  CameraLookAt(&view, Vector{0, 500, 0}, Vector{0, 0, 0}, 0);
  MatrixRotation(&rotation, 0, (a + g.wobble) * p.degreesPerUnit, 0);
  MatrixTranslation(&translation, g.xOffset + p.tx, p.ty, g.zOffset + p.tz);
  MatrixMultiply(&place, translation, rotation);
  MatrixMultiply(out, view, place);
}

void LLETRES_DrawLetters(float a) {
  TW3D_BufferZOrder* zorder = RENDER_GetZOrder();
  TW3D_TriangleClipper* clipper = RENDER_GetClipper();
  if (!g.letters || !zorder || !clipper || !GBL_Bits) return;
  Vector light{std::sin(5.0f * a), std::cos(8.0f * a), std::sin(6.0f * a) * std::cos(3.0f * a)};
  VectorNormalize(&light);
  RENDER_LightDir = light;
  zorder->Reset();
  for (int32_t i = 0; i < 3; ++i) {
    const Pass& p = kPasses[i];
    Matrix m;
    LLETRES_PassMatrix(i, a, &m);
    FrustumToObjectSpace(&clipper->planeSet, m);
    RENDER_SetColours(p.highlight[0], p.highlight[1], p.highlight[2], p.ambient[0], p.ambient[1], p.ambient[2]);
    RENDER_Shade = RENDER_ShadeShiny;
    RENDER_Object(0, m, *g.letters, 3, 2, 1, p.blend, 0);
  }
  zorder->Flush();
}

LLETRES_State* LLETRES_GetState() { return &g; }
