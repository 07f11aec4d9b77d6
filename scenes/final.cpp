// FINAL cubes scene.
#include "scenes/final_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scenes/frame_art.h"
#include "scenes/frame_picture.h"
#include "scenes/frame_scale.h"
#include "scenes/scene_objects.h"
#include "video/misc.h"
#include "video/misc_shared.h"
#include "video/view.h"

#include <algorithm>

namespace {

// Draws ten animated objects from a scene file over a still backdrop. FINAL_Init loads everything
// into the shared state g, and FINAL_Register offers the two frame functions to the timeline.
// FINAL_Scene copies the backdrop, and FINAL_Cubs clears the depth buffer and draws the objects on
// top, so the backdrop has to come first in a frame. The frame functions do nothing while g is
// empty, before FINAL_Init or after FINAL_Close.
constexpr const char* kSceneFile = "cubs\\dun.t3d";
constexpr const char* kBackgroundFile = "fons\\fons2.jpg";
constexpr const char* kWideBackgroundFile = "fons\\fons2_wide.jpg";  // the same square for large frames
constexpr uint32_t kLoopByScene = 2;
constexpr Vector kLightPoint = {500.0f, 5000.0f, 500.0f};

// The ten objects and their face colours (0x00RRGGBB), in the order they are painted.
constexpr uint32_t kObjects = 10;
constexpr const char* kNames[kObjects] = {"BoxD", "BoxU", "BoxN", "BoxO", "BoxR", "D", "U", "N", "O", "R"};
constexpr uint32_t kColours[kObjects] = {0x007F7F, 0x008F8F, 0x00FFFF, 0x00AFAF, 0x005F5F, 0, 0, 0, 0, 0};

// Everything the scene holds between Init and Close.
struct State {
  T3DScene* scene;
  TImage* background;
  View3D* view3d;
};
State g = {};

// The object's matrix M = V x O at the frame, the light direction in its
// space and the clipper's planes; null when there is nothing to draw with.
T3DObject* SetUpObject(const char* name, const Matrix& view, float frame, Matrix* m) {
  TW3D_TriangleClipper* clipper = RENDER_GetClipper();
  T3DObject* object = g.scene && clipper ? g.scene->GetObject(name) : nullptr;
  if (!object) return nullptr;
  Matrix o, inverse;
  MatrixIdentity(&o);
  g.scene->GetObjectMatrix(&o, name, frame, kLoopByScene);
  MatrixMultiply(m, view, o);
  // The inverse of O carries the light point into object space. For an object moved by (100, 0, 0)
  // without rotation it becomes (400, 5000, 500) before it is normalised to a direction.
  MatrixInverse(&inverse, o);
  TransformPoint(&RENDER_LightDir, kLightPoint, inverse);
  VectorNormalize(&RENDER_LightDir);
  FrustumToObjectSpace(&clipper->planeSet, *m);
  return object;
}

// Gives back whatever Init has taken so far.
void Release() {
  IMAGE_Free(g.background);
  if (g.view3d) VIEW3D_Free(g.view3d);
  delete g.scene;
  g = {};
}

}  // namespace

bool FINAL_Init() {
  LOG_Message("Initializing LLETRES FINAL");
  g.scene = MEM_New<T3DScene>("the cubes scene");
  T3DObject* objects[kObjects];
  if (!g.scene || !g.scene->Load(kSceneFile, "") || !SCENE_FindObjects(*g.scene, kSceneFile, kNames, kObjects, objects)) {
    Release();
    return false;
  }
  // FINAL_Cubs asks for camera 0 in every frame, so a scene without cameras is refused here.
  if (g.scene->cameraCount == 0) {
    LOG_Error("%s has no camera", kSceneFile);
    Release();
    return false;
  }
  // The view takes its size and centre from the current frame, so GBL_Width and GBL_Height must be
  // set before FINAL_Init. A 640 × 480 frame gives the centre (320, 240).
  g.view3d = VIEW3D_Create(static_cast<uint32_t>(GBL_Width), static_cast<uint32_t>(GBL_Height),
                         static_cast<float>(GBL_Width >> 1), static_cast<float>(GBL_Height >> 1), 1.0f,
                         10000.0f, SCALE_FieldOfView(70.0f, GBL_Width, GBL_Height), 1.0f);
  if (g.view3d) g.background = ART_LoadBackdrop(kBackgroundFile, kWideBackgroundFile, 32);
  if (!g.view3d || !g.background) {
    Release();
    return false;
  }
  // The colours are written into the loaded faces once and stay for the life of the scene.
  for (uint32_t i = 0; i < kObjects; ++i)
    for (uint32_t f = 0; f < objects[i]->faceCount; ++f) objects[i]->faces[f].colour = kColours[i];
  return true;
}

void FINAL_Close() {
  LOG_Message("Closing LLETRES FINAL");
  Release();
}

void FINAL_Register() {
  GUIO_AddPublicFunction(FINAL_Scene, "dunorFINAL_Scene");
  GUIO_AddPublicFunction(FINAL_Cubs, "dunorFINAL_Cubs");
}

void FINAL_Scene(float) {
  if (!g.background || !GBL_Bits || GBL_Pixels <= 0) return;
  // The smaller of the two pixel counts limits the copy, so neither buffer is overrun. Frame
  // pixels beyond a smaller picture keep their contents.
  int64_t size = static_cast<int64_t>(g.background->width) * g.background->height;
  MISC_Copy32Shared(GBL_Bits, reinterpret_cast<const uint32_t*>(g.background->bits),
              static_cast<uint32_t>(std::min<int64_t>(GBL_Pixels, size)));
}

void FINAL_Cubs(float f) {
  if (!g.scene || !g.view3d || !GBL_Bits || !GBLZ_Bits || GBL_Pixels <= 0) return;
  // f is the elapsed fraction of the timeline entry: with 200 frames, f = 0.25 gives frame 50.
  float frame = static_cast<float>(g.scene->GetFrames()) * f;
  VIEW3D_SetCurrent(g.view3d);
  int64_t depthSize = static_cast<int64_t>(GBLZ_Pitch) * GBLZ_Height;
  // The depth buffer is cleared once for all ten objects, so that boxes and letters are drawn
  // against the same depths.
  MISC_Fill32Shared(reinterpret_cast<uint32_t*>(GBLZ_Bits), 0,
              static_cast<uint32_t>(std::min<int64_t>(GBL_Pixels, depthSize)));
  Matrix view;
  MatrixIdentity(&view);
  g.scene->GetCameraMatrix(&view, 0, frame, kLoopByScene);
  for (uint32_t i = 0; i < 5; ++i) FINAL_DrawBox(kNames[i], view, frame);
  for (uint32_t i = 5; i < kObjects; ++i) FINAL_DrawLetter(kNames[i], view, frame);
}

void FINAL_DrawBox(const char* name, const Matrix& view, float frame) {
  Matrix m;
  T3DObject* box = SetUpObject(name, view, frame, &m);
  if (!box) return;
  // Both passes use the matrix, light and planes of the one SetUpObject call; only the colours and
  // one argument of RENDER_Object change between them.
  RENDER_Shade = RENDER_ShadeDiffuse;
  RENDER_SetColours(128, 128, 128, 0, 0, 0);
  RENDER_Object(0, m, *box, 1, 0, 1, 1, 0);
  RENDER_SetColours(255, 255, 255, 64, 64, 64);
  RENDER_Object(0, m, *box, 1, 1, 1, 1, 0);
}

void FINAL_DrawLetter(const char* name, const Matrix& view, float frame) {
  Matrix m;
  T3DObject* letter = SetUpObject(name, view, frame, &m);
  if (!letter) return;
  // Colours and shading routine are set for every letter, because they are renderer globals that
  // the boxes have set to other values.
  RENDER_SetColours(255, 255, 255, 0, 16, 32);
  RENDER_Shade = RENDER_ShadeDiffuse;
  RENDER_Object(0, m, *letter, 1, 0, 1, 0, 7);
}

// The scene stays owned by g: the pointer is null before FINAL_Init and must not be kept past
// FINAL_Close.
T3DScene* FINAL_GetScene() { return g.scene; }
