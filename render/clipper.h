// Triangle clipper: the six frustum planes of the current object in that
// object's own space, the eye position there, the mask of planes to clip
// against, and Sutherland-Hodgman clipping of one polygon (positions only)
// into two alternating 32-vertex buffers. FrustumToObjectSpace moves the
// current 3D view's frustum into an object's space.
// Depends on: scene3d (types, matrix, geometry), render/view3d.h, runtime.
#pragma once
#include <cstdint>

#include "scene3d/types.h"

constexpr uint32_t TW3D_MAX_POLYGON = 32;  // vertices of one polygon
constexpr uint32_t TW3D_MAX_PLANES = 6;

// Filled by FrustumToObjectSpace, read by SphereClipCode and the clipper.
struct TW3D_PlaneSet {
  uint32_t planeCount;
  Vector eye;  // the camera position in object space
  Plane planes[TW3D_MAX_PLANES];  // inside: n . p - d >= 0
};

// Ownership bits of the clipper's buffers: allocated here or given.
enum : uint32_t {
  TW3D_V1_OWN = 0x01, TW3D_V1_GIVEN = 0x02, TW3D_V2_OWN = 0x04, TW3D_V2_GIVEN = 0x08,
  TW3D_I1_OWN = 0x10, TW3D_I1_GIVEN = 0x20, TW3D_I2_OWN = 0x40, TW3D_I2_GIVEN = 0x80,
};

class TW3D_TriangleClipper {
 public:
  // Each buffer given (32 entries) or null to allocate it here.
  TW3D_TriangleClipper(Vector* vertexBuffer1, Vector* vertexBuffer2, uint32_t* indexBuffer1,
                       uint32_t* indexBuffer2);
  ~TW3D_TriangleClipper();
  TW3D_TriangleClipper(const TW3D_TriangleClipper&) = delete;
  TW3D_TriangleClipper& operator=(const TW3D_TriangleClipper&) = delete;

  // Clips the polygon against every plane of the mask: 1 untouched (the
  // current polygon is the input), -1 clipped (the current polygon holds the
  // result), 0 nothing left.
  int32_t Clip(const Vector* input, uint32_t count);
  // Clips the current polygon (vertexCount vertices at input) by one plane
  // into output: -1 wholly inside (nothing written), 0 outside, 1 clipped.
  int32_t ClipPolygon(Vector* output, const Vector* input, const Plane& plane);

  uint32_t ownership;
  uint32_t* indexBuffer1;
  uint32_t* indexBuffer2;
  Vector* vertexBuffer1;
  Vector* vertexBuffer2;
  TW3D_PlaneSet planeSet;
  uint32_t planeMask;      // bit j: clip against plane j
  uint32_t vertexCount;    // the current polygon
  const Vector* vertices;
};

// Fills the plane set from the current frustum and the object-to-camera matrix.
void FrustumToObjectSpace(TW3D_PlaneSet* set, const Matrix& objectToCamera);
