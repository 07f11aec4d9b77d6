// The letters scene: smoke, light rays and the spinning 3D letters.
#include "scenes/lletres_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/zorder.h"
#include "runtime/log.h"
#include "runtime/parallel.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scenes/frame_art.h"
#include "scenes/frame_picture.h"
#include "scenes/frame_scale.h"
#include "scenes/glow_blend.h"
#include "scenes/light_rays.h"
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
constexpr int32_t kSwing = 190;        // the light's swing either side of the middle (the half width less 10)
constexpr int32_t kLightAbove = 20;    // the light's row above the middle
constexpr int32_t kBarOverlap = 3;     // rows of the band's edge that the bars cover (its first and last are unlit)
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

// The three pictures: background and mask at the frame's size, smoke at
// 128 x 128 (on other frames than 400 x 300 from the large artwork, the smoke
// 128 s pixels square).
bool LoadPictures() {
  g.scale = SCALE_Factor();
  g.background = ART_LoadBackdrop("fons\\fons1.jpg", "fons\\fons1_wide.jpg", 32);
  if (!g.background) return false;
  g.mask = ART_LoadBackdrop("lletres\\lletres.gif", "lletres\\lletres_wide.gif", 8);
  if (!g.mask) return false;
  if (g.scale != 1.0f) {
    g.smoke = ART_LoadScaled("lletres\\fum.gif", "lletres\\fum_large.gif", 8, LLETRES_SMOKE_SIZE, LLETRES_SMOKE_SIZE,
                             g.scale);
    g.smokeSide = g.smoke ? g.smoke->width : 0;
    return g.smoke != nullptr;
  }
  g.smokeSide = LLETRES_SMOKE_SIZE;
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

// The rays' buffers and a light at (x0, y0) that gathers smoke of at most `maxDensity`.
RAYS_Field Field() { return {g.density, g.glow, g.rowOffsets, g.width, g.height, g.pitch}; }
RAYS_Source Source(int32_t x0, int32_t y0, int32_t maxDensity) {
  int32_t m = InFrame(x0, y0) ? g.mask->bits[static_cast<int64_t>(y0) * g.mask->bytesPerRow + x0] : 0;
  return {x0, y0, std::min(g.lightLevel + m / 4, 255), RAYS_InvScale(g.scale), maxDensity};
}

// 1 + the largest density the smoke can write through the mask (at most 255):
// the rays of the scene's own light gather for that many steps at most.
int32_t GatherSteps() {
  int32_t smoke = 0, mask = 0;
  for (int32_t i = 0; i < g.smoke->bytesPerRow * g.smoke->height; ++i) smoke = std::max<int32_t>(smoke, g.smoke->bits[i]);
  for (int32_t i = 0; i < g.mask->bytesPerRow * g.mask->height; ++i) mask = std::max<int32_t>(mask, g.mask->bits[i]);
  return std::min(((smoke * mask) >> 8) + 1, 255);
}

// Brightens the background by the glow into the frame, rows shared by the worker pool.
void BlendGlowRows(int32_t first, int32_t last) {
  const auto* background = reinterpret_cast<const uint32_t*>(g.background->bits);
  if (g.pitch == g.width) {
    int64_t at = static_cast<int64_t>(first) * g.width;
    GLOW_Blend(GBL_Bits + at, background + at, g.glow + at, (last - first) * g.width);
    return;
  }
  for (int32_t r = first; r < last; ++r)
    GLOW_Blend(GBL_Bits + g.rowOffsets[r], background + static_cast<int64_t>(r) * g.width, g.glow + g.rowOffsets[r],
               g.width);
}
void BlendGlow() {
  PARALLEL_For(0, g.height, 0, [](int32_t a, int32_t b) { BlendGlowRows(a, b); });
}

// The smoke of rows [first, last) at scroll t (LLETRES_Smoke).
void SmokeRows(int32_t t, int32_t first, int32_t last) {
  const int32_t side = g.smokeSide;
  const uint8_t* smoke = g.smoke->bits;
  for (int32_t y = first; y < last; ++y) {
    int32_t v = (y + t) % side;
    const uint8_t* smokeRow = smoke + (v < 0 ? v + side : v) * g.smoke->bytesPerRow;
    const uint8_t* maskRow = g.mask->bits + static_cast<int64_t>(y) * g.mask->bytesPerRow;
    uint8_t* out = g.density + g.rowOffsets[y];
    // A mask of 0 gives 0 through the product as well.
    for (int32_t x0 = 0; x0 < g.width; x0 += side) {
      int32_t count = std::min(side, g.width - x0);
      for (int32_t k = 0; k < count; ++k)
        out[x0 + k] = static_cast<uint8_t>((smokeRow[k] * maskRow[x0 + k]) >> 8);
    }
  }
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
  // The light swings 190 s either side of the middle, 20 s above it (scale rule).
  auto cx = static_cast<int32_t>(std::sin(kTwoPi * f) * static_cast<float>(SCALE_Size(kSwing, g.scale)) +
                                 static_cast<float>(GBL_HalfWidth));
  LLETRES_Light(cx, GBL_HalfHeight - SCALE_Size(kLightAbove, g.scale));
}

void LLETRES_Action1(float) {
  g.bandStart = SCALE_Size(kBandMargin, SCALE_Factor());
  g.bandEnd = GBL_Height - g.bandStart;
  g.lightLevel = 0;
}

void LLETRES_Layer1(float f) {
  g.lightLevel = 255 - static_cast<int32_t>(255.0f * f);
  auto r = static_cast<int32_t>(static_cast<float>(GBL_HalfHeight - SCALE_Size(kBandMargin, SCALE_Factor())) * f);
  g.bandStart = GBL_HalfHeight - r;
  g.bandEnd = GBL_HalfHeight + r;
}

void LLETRES_Layer2(float) {
  if (!GBL_Bits || GBL_Width <= 0 || GBL_Height <= 0) return;
  auto width = static_cast<uint32_t>(GBL_Width);
  // Rows 0 .. start + 2 and end - 3 .. height - 1, clipped to the frame, and
  // the outer column on both sides (3 rows and 1 column times s on other frames).
  float s = SCALE_Factor();
  int32_t overlap = SCALE_Size(kBarOverlap, s);
  auto edge = static_cast<uint32_t>(std::min(SCALE_Size(1, s), (GBL_Width + 1) / 2));
  int32_t top = std::clamp(g.bandStart + overlap, 0, GBL_Height);
  int32_t bottom = std::clamp(g.bandEnd - overlap, 0, GBL_Height);
  for (int32_t r = 0; r < top; ++r) MISC_Fill32(GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch, 0, width);
  for (int32_t r = std::max(bottom, top); r < GBL_Height; ++r)
    MISC_Fill32(GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch, 0, width);
  for (int32_t r = 0; r < GBL_Height; ++r) {
    uint32_t* row = GBL_Bits + static_cast<int64_t>(r) * GBL_Pitch;
    MISC_Fill32(row, 0, edge);
    MISC_Fill32(row + GBL_Width - edge, 0, edge);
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
  // The smoke scrolls one row per 1/256 of f (s rows on a frame of scale s); its tile is `side` square.
  auto t = static_cast<int32_t>(g.scale == 1.0f ? 256.0f * f : 256.0f * f * g.scale);
  int32_t first, last;
  BandRows(&first, &last);
  PARALLEL_For(first, last, 0, [t](int32_t a, int32_t b) { SmokeRows(t, a, b); });
}

void LLETRES_Light(int32_t cx, int32_t cy) {
  if (!FrameReady() || !BandOpen()) return;
  cx = std::clamp(cx, 0, g.width - 1);
  cy = std::clamp(cy, 0, g.height - 1);
  int32_t first, last;
  BandRows(&first, &last);
  if (first < last) RAYS_LightShared(Field(), Source(cx, cy, g.gatherSteps - 1), first, last);
  BlendGlow();
}

void LLETRES_Ray(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (g.density && g.mask) RAYS_Cast(Field(), Source(x0, y0, 255), x0, y0, x1, y1);
}

void LLETRES_RayPlain(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (g.density && g.mask) RAYS_CastPlain(Field(), Source(x0, y0, 255), x0, y0, x1, y1);
}

void LLETRES_LightPlain(int32_t cx, int32_t cy) {
  if (!FrameReady() || !BandOpen()) return;
  cx = std::clamp(cx, 0, g.width - 1);
  cy = std::clamp(cy, 0, g.height - 1);
  int32_t first, last;
  BandRows(&first, &last);
  if (first < last) RAYS_LightPlain(Field(), Source(cx, cy, 255), first, last);
  GLOW_BlendPlain(GBL_Bits, reinterpret_cast<const uint32_t*>(g.background->bits), g.glow, GBL_Pixels);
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
