// 3D view: builds the projection record and publishes the current one.
#include "render/view3d.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cmath>
#include <cstring>

// Turns a view size, field of view and depth range into a heap record of projection factors and
// frustum corners, and copies a chosen record into the GBL3D_ globals. VIEW3D_Create derives
// factors and corners from one half-angle tangent, so the two agree. The globals stay zero until
// VIEW3D_SetCurrent runs, so it has to come before any projection that reads them.
float GBL3D_FactorX = 0.0f, GBL3D_FactorY = 0.0f;
float GBL3D_CenterX = 0.0f, GBL3D_CenterY = 0.0f;
float GBL3D_FarZ = 0.0f, GBL3D_NearZ = 0.0f;
float GBL3D_Frustum[24] = {};
View3D* GBL3D_MainView = nullptr;

namespace {

// Halving is folded in: 90 degrees gives about 0.7854 radians, whose tangent is about 1.
constexpr float kHalfDegree = 0.008726725f;  // pi / 360 with pi taken as 3.141621

// Writes corner `index` (0 = V1) and logs it.
void SetCorner(View3D* v, int index, float x, float y, float z) {
  v->frustum[index * 3 + 0] = x;
  v->frustum[index * 3 + 1] = y;
  v->frustum[index * 3 + 2] = z;
  LOG_Message("V%d: (%f %f %f)", index + 1, x, y, z);
}

// The eye, the near rectangle and three corners of the far one.
void BuildFrustum(View3D* v, float t, float aspect) {
  float n = v->nearZ, f = v->farZ;
  float r = v->height / v->width;
  // Dividing by aspect cancels the aspect in factorY, so corners project half a height from the
  // centre: 640x480 at 90 degrees and aspect 1 gives ny / n = 0.75, and 0.75 x 320 = 240.
  float nx = n * t, ny = n * t * r / aspect;
  float fx = f * t, fy = f * t * r / aspect;
  SetCorner(v, 0, 0.0f, 0.0f, 0.0f);
  SetCorner(v, 1, -nx, -ny, n);
  SetCorner(v, 2, -nx, ny, n);
  SetCorner(v, 3, nx, ny, n);
  SetCorner(v, 4, nx, -ny, n);
  SetCorner(v, 5, -fx, -fy, f);
  SetCorner(v, 6, -fx, fy, f);
  SetCorner(v, 7, fx, fy, f);
}

// Sizes, distances and angles for which the factors and planes are finite.
bool ArgumentsUsable(uint32_t width, uint32_t height, float nearZ, float farZ, float fov,
                     float aspect) {
  // NaN fails its comparison and is refused; infinity would pass, hence isfinite. A finite farZ
  // also bounds nearZ.
  return width > 0 && height > 0 && nearZ > 0.0f && farZ > nearZ && fov > 0.0f &&
         fov < 180.0f && aspect > 0.0f && std::isfinite(farZ) && std::isfinite(aspect);
}

}  // namespace

View3D* VIEW3D_Create(uint32_t width, uint32_t height, float centerX, float centerY, float nearZ,
                      float farZ, float fov, float aspect) {
  LOG_Begin("Initializing a 3D View!");
  if (!ArgumentsUsable(width, height, nearZ, farZ, fov, aspect)) {
    LOG_Error("Wrong 3D view: %ux%u NearZ: %f FarZ: %f FOV: %f Aspect: %f", width, height, nearZ,
              farZ, fov, aspect);
    return nullptr;
  }
  auto* v = static_cast<View3D*>(GetMem(sizeof(View3D)));
  if (!v) return nullptr;
  std::memset(v, 0, sizeof(View3D));
  v->width = static_cast<float>(width);
  v->height = static_cast<float>(height);
  v->fov = fov;
  v->centerX = centerX;
  v->centerY = centerY - 0.5f;
  v->farZ = farZ;
  v->nearZ = nearZ;
  LOG_Message("Width: %f Height: %f FOV: %f", v->width, v->height, fov);
  float t = std::tan(fov * kHalfDegree);
  // Puts x = z * t half a width from the centre: 640 wide at 90 degrees gives about 320.
  v->factorX = v->width / (2.0f * t);
  v->factorY = v->factorX * aspect;
  LOG_Message("Factor X: %f", v->factorX);
  LOG_Message("Aspect: %f", v->factorY);
  LOG_Message("Generating Vertex Frustrum...");
  LOG_Message("NearZ: %f FarZ: %f", nearZ, farZ);
  // Reads size and distances back from the record, so those fields must be set first.
  BuildFrustum(v, t, aspect);
  LOG_End();
  return v;
}

View3D* VIEW3D_CreateCentred(uint32_t width, uint32_t height, float nearZ, float farZ, float fov,
                             float aspect) {
  return VIEW3D_Create(width, height, static_cast<float>(width) * 0.5f,
                       static_cast<float>(height) * 0.5f, nearZ, farZ, fov, aspect);
}

void VIEW3D_Free(View3D* view) {
  LOG_Message("Freeing View3D");
  if (view) FreeMem(view);
}

// Needs a non-null view. The values are copied, so a later change to the record shows only after
// another call.
bool VIEW3D_SetCurrent(const View3D* view) {
  GBL3D_FactorX = view->factorX;
  GBL3D_FactorY = view->factorY;
  GBL3D_CenterX = view->centerX;
  GBL3D_CenterY = view->centerY;
  GBL3D_FarZ = view->farZ;
  GBL3D_NearZ = view->nearZ;
  std::memcpy(GBL3D_Frustum, view->frustum, sizeof(GBL3D_Frustum));
  return true;
}
