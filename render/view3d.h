// 3D view: the projection of camera space onto a View (screen scale factors
// from the field of view, centre, near and far distances, and the eight
// frustum corners from which the clipping planes are built). Making a 3D view
// current copies its values into the GBL3D_ variables that the renderer reads.
// Depends on: runtime (log, memory).
#pragma once
#include <cstdint>

struct View3D {
  float factorX;       // screen pixels per unit of x/z
  float factorY;       // factor X x aspect
  float frustum[24];   // x, y, z of V1 (the eye), near corners V2..V5, far corners V6..V8
  float fov;           // full horizontal field of view, degrees
  float width, height;
  float centerX;
  float centerY;       // the given centre y minus 0.5
  float farZ, nearZ;
};

// The current 3D view, set by VIEW3D_SetCurrent.
extern float GBL3D_FactorX, GBL3D_FactorY;
extern float GBL3D_CenterX, GBL3D_CenterY;
extern float GBL3D_FarZ, GBL3D_NearZ;
extern float GBL3D_Frustum[24];  // x, y, z of V1..V8
// The engine's main 3D view, from engine start to engine close (null otherwise);
// scenes that project with the main projection make it current.
extern View3D* GBL3D_MainView;

// Builds a 3D view (logged); null for a degenerate size, distance, fov or aspect.
View3D* VIEW3D_Create(uint32_t width, uint32_t height, float centerX, float centerY, float nearZ,
                      float farZ, float fov, float aspect);
// VIEW3D_Create centred on the view (engine start-up).
View3D* VIEW3D_CreateCentred(uint32_t width, uint32_t height, float nearZ, float farZ, float fov,
                             float aspect);
// Logs "Freeing View3D" and releases the record (null allowed).
void VIEW3D_Free(View3D* view);
// Copies the view's values into the current 3D view.
bool VIEW3D_SetCurrent(const View3D* view);
