// `t3d render`: camera 0 of the file when it has one, otherwise a camera
// that frames the drawn objects from the front, a little above; every object
// (or the named one) drawn at the frame in the chosen mode, lit from the
// upper left of the viewer.
#include "tools/t3d/t3d_render.h"
#include "render/clipper.h"
#include "scene3d/fastmath.h"
#include "render/render.h"
#include "scene3d/texture.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/zorder.h"
#include "render/zview.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "tools/imgconv/picture_writer.h"
#include "video/misc.h"
#include "video/view.h"
#include "platform/names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr float kFov = 75.0f;  // the engine's default view
constexpr uint32_t kBackground = 0x00181818u;
constexpr int kMaxSide = 4096;
// Face colours, one per object, for files whose faces carry no colour.
constexpr uint32_t kPalette[] = {0x00C8C8C8u, 0x00D08040u, 0x0050A0D0u, 0x0070C060u,
                                 0x00C060B0u, 0x00D0C050u};

struct Options {
  const char* path = nullptr;
  const char* out = nullptr;
  const char* object = nullptr;
  float frame = 0;
  uint32_t mode[5] = {1, 2, 1, 0, 7};  // pipeline, cull, shading, blend, zflags
  int width = 320, height = 240;
};

// "p,c,s,b,z" within the ranges RENDER_Object knows.
bool ParseMode(const char* text, uint32_t* mode) {
  unsigned v[5];
  char tail;
  if (std::sscanf(text, "%u,%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &tail) != 5)
    return false;
  if (v[0] > 3 || v[1] > 2 || v[2] > 2 || v[3] > 3 || v[4] > 7) return false;
  std::copy(v, v + 5, mode);
  return true;
}

// "WxH", each 1 to kMaxSide.
bool ParseSize(const char* text, int* width, int* height) {
  char tail;
  if (std::sscanf(text, "%dx%d%c", width, height, &tail) != 2) return false;
  return *width >= 1 && *height >= 1 && *width <= kMaxSide && *height <= kMaxSide;
}

// A finite frame number.
bool ParseFrame(const char* text, float* frame) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(value) || std::fabs(value) > 1e9) return false;
  *frame = static_cast<float>(value);
  return true;
}

// Reports a bad argument; always false.
bool Bad(const char* what, const char* text, const char* expected) {
  std::fprintf(stderr, "t3d render: bad %s \"%s\"%s\n", what, text, expected);
  return false;
}

// Reads the value of one option; false (reported) when it is not understood.
bool ParseOption(const char* name, const char* value, Options* o) {
  if (std::strcmp(name, "--object") == 0) {
    o->object = value;
    return true;
  }
  if (std::strcmp(name, "--frame") == 0)
    return ParseFrame(value, &o->frame) || Bad("frame", value, "");
  if (std::strcmp(name, "--mode") == 0)
    return ParseMode(value, o->mode) ||
           Bad("mode", value, " (pipeline 0-3, cull 0-2, shading 0-2, blend 0-3, zflags 0-7)");
  if (std::strcmp(name, "--size") == 0)
    return ParseSize(value, &o->width, &o->height) || Bad("size", value, " (WxH, 1 to 4096)");
  return Bad("argument", name, "");
}

// Fills the options; false (with a message) for anything it does not understand.
bool ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '-') {
      if (i + 1 >= argc) return Bad("argument", a, " (a value is missing)");
      if (!ParseOption(a, argv[++i], o)) return false;
    } else if (!o->path) {
      o->path = a;
    } else if (!o->out) {
      o->out = a;
    } else {
      return Bad("argument", a, "");
    }
  }
  if (o->path && o->out) return true;
  std::fprintf(stderr, "usage: t3d render FILE OUT.png [--object NAME] [--frame F] "
                       "[--mode pipeline,cull,shading,blend,zflags] [--size WxH]\n");
  return false;
}

// The engine's pipeline objects and views for one picture.
struct Stage {
  View* view = nullptr;
  ZView* zview = nullptr;
  View3D* view3d = nullptr;
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_TransformationBuffer shared{20000, 4};
  ~Stage() {
    if (view3d) VIEW3D_Free(view3d);
    if (zview) ZVIEW_Free(zview);
    if (view) VIEW_Free(view);
  }
};

// Whether the object is one the user asked for.
bool Drawn(const Options& o, const T3DObject& object) {
  return !o.object || NAME_EqualIgnoringCase(o.object, object.name);
}

// World-space sphere around the drawn objects' bounding spheres at the frame.
Sphere DrawnBounds(T3DScene& scene, const Options& o) {
  Vector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < scene.objectCount; ++i) {
    const T3DObject& object = scene.objects[i];
    if (!Drawn(o, object) || object.vertexCount == 0) continue;
    Matrix m;
    MatrixIdentity(&m);
    scene.GetObjectMatrix(&m, object.name, o.frame, SPLINE_LOOP_SCENE);
    for (uint32_t v = 0; v < object.vertexCount; ++v) {
      Vector p;
      TransformPoint(&p, object.vertices[v], m);
      lo = Vector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = Vector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  if (lo.x > hi.x) return Sphere{{0, 0, 0}, 1};
  Vector c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  Vector d{hi.x - c.x, hi.y - c.y, hi.z - c.z};
  return Sphere{c, std::max(VectorLength(d), 1e-3f)};
}

// The view matrix and the 3D view: camera 0, or one that frames the objects.
bool SetUpCamera(T3DScene& scene, const Options& o, Stage& s, Matrix* camera) {
  float near = 1.0f, far = 10000.0f;
  if (scene.cameraCount > 0) {
    MatrixIdentity(camera);
    scene.GetCameraMatrix(camera, 0, o.frame, SPLINE_LOOP_SCENE);
  } else {
    Sphere b = DrawnBounds(scene, o);
    float halfX = std::atan(std::tan(kFov * 0.008726725f));
    float halfY = std::atan(std::tan(kFov * 0.008726725f) * o.height / o.width);
    float distance = b.radius / std::sin(std::min(halfX, halfY)) * 1.05f;
    Vector eye{b.centre.x, b.centre.y + distance * 0.3f, b.centre.z - distance * 0.95f};
    CameraLookAt(camera, eye, b.centre, 0.0f);
    near = std::max(distance - b.radius * 1.5f, distance * 0.01f);
    far = distance + b.radius * 2.0f;
  }
  s.view3d = VIEW3D_CreateCentred(o.width, o.height, near, far, kFov, 1.0f);
  if (!s.view3d) return false;
  VIEW3D_SetCurrent(s.view3d);
  return true;
}

// The light direction (towards the light) in the object's space.
Vector LightInObjectSpace(const Matrix& objectToCamera) {
  Matrix inverse;
  MatrixInverse(&inverse, objectToCamera);
  Vector toLight{-0.35f, 0.55f, -0.75f}, o;
  Vector origin{0, 0, 0}, p, q;
  TransformPoint(&p, toLight, inverse);
  TransformPoint(&q, origin, inverse);
  o = Vector{p.x - q.x, p.y - q.y, p.z - q.z};
  VectorNormalize(&o);
  return o;
}

// Draws every chosen object; false when the named object is not in the file.
bool DrawObjects(T3DScene& scene, const Options& o, Stage& s, const Matrix& camera) {
  bool any = false;
  const uint32_t* m = o.mode;
  if (m[0] & 2) s.zorder.Reset();
  for (int i = 0; i < scene.objectCount; ++i) {
    T3DObject& object = scene.objects[i];
    if (!Drawn(o, object)) continue;
    any = true;
    uint32_t colour = kPalette[i % (sizeof(kPalette) / sizeof(kPalette[0]))];
    for (uint32_t f = 0; f < object.faceCount; ++f) object.faces[f].colour = colour;
    Matrix world, objectToCamera;
    MatrixIdentity(&world);
    scene.GetObjectMatrix(&world, object.name, o.frame, SPLINE_LOOP_SCENE);
    MatrixMultiply(&objectToCamera, camera, world);
    FrustumToObjectSpace(&s.clipper.planeSet, objectToCamera);
    RENDER_LightDir = LightInObjectSpace(objectToCamera);
    RENDER_Object(0, objectToCamera, object, m[0], m[1], m[2], m[3], m[4]);
  }
  if (m[0] & 2) s.zorder.Flush();
  if (!any) std::fprintf(stderr, "t3d render: no object \"%s\" in %s\n", o.object, o.path);
  return any;
}

// Writes the current view as a PNG.
bool WritePicture(const Options& o, const View* view) {
  TImage picture{view->width, view->height, 32, view->width * 4, nullptr,
                 reinterpret_cast<uint8_t*>(view->bits)};
  std::string problem;
  if (PICTURE_WritePng(picture, o.out, &problem)) return true;
  std::fprintf(stderr, "t3d render: %s\n", problem.c_str());
  return false;
}

// Loads, draws and writes; 0 or 1.
int Render(const Options& o) {
  T3DScene scene;
  if (!scene.Load(o.path, "")) return 1;
  Stage s;
  s.view = VIEW_Create(o.width, o.height, o.width / 2, o.height / 2, o.width, nullptr);
  s.zview = ZVIEW_Create(o.width, o.height, o.width, nullptr);
  if (!s.view || !s.zview) return 1;
  VIEW_SetCurrent(s.view);
  ZVIEW_SetCurrent(s.zview);
  MISC_Fill32(s.view->bits, kBackground, static_cast<uint32_t>(o.width * o.height));
  MISC_Fill32(reinterpret_cast<uint32_t*>(s.zview->bits), 0, static_cast<uint32_t>(o.width * o.height));
  RENDER_Init(&s.zorder, &s.clipper, &s.shared);
  Matrix camera;
  if (!SetUpCamera(scene, o, s, &camera)) return 1;
  if (!DrawObjects(scene, o, s, camera)) return 1;
  return WritePicture(o, s.view) ? 0 : 1;
}

}  // namespace

int T3D_RenderCommand(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, &o)) return 2;
  TEXTURE_InitSloter(32);
  FASTMATH_Init();
  int result = Render(o);
  TEXTURE_FreeSloter();
  return result;
}
