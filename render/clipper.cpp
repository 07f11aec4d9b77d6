// Triangle clipper and the frustum in object space.
#include "render/clipper.h"
#include "render/view3d.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/geometry.h"
#include "scene3d/matrix.h"

namespace {

// Cuts a polygon down to the part inside a set of frustum planes, working in the object's own
// space. FrustumToObjectSpace builds the planes, and Clip feeds the polygon through ClipPolygon
// once per plane selected in planeMask. The members vertices and vertexCount carry the current
// polygon from pass to pass and on to the caller. planeSet and planeMask must be filled before
// Clip, since a zero mask lets everything through untouched.
constexpr float kEpsilon = 0.000001f;

// A given buffer, or one allocated here; sets the matching ownership bit.
template <class T>
T* TakeBuffer(T* given, uint32_t& ownership, uint32_t ownBit, uint32_t givenBit) {
  if (given) {
    ownership |= givenBit;
    return given;
  }
  // The bit is set even if GetMem yields null, so the destructor tests the pointer as well.
  ownership |= ownBit;
  return static_cast<T*>(GetMem(TW3D_MAX_POLYGON * sizeof(T)));
}

// n . p - d, summed x, z, y as the renderer's sphere test does.
float Distance(const Vector& p, const Plane& plane) {
  return p.x * plane.normal.x + p.z * plane.normal.z + p.y * plane.normal.y - plane.distance;
}

// The point of the edge from p (distance dp) to c (distance dc) on the plane.
Vector Intersect(const Vector& p, float dp, const Vector& c, float dc) {
  // Callers pass distances on different sides of a tolerance bound, so the divisor is never zero;
  // dp = 3 and dc = -1 give s = 0.75.
  float s = dp / (dp - dc);
  return Vector{p.x + (c.x - p.x) * s, p.y + (c.y - p.y) * s, p.z + (c.z - p.z) * s};
}

}  // namespace

TW3D_TriangleClipper::TW3D_TriangleClipper(Vector* v1, Vector* v2, uint32_t* i1, uint32_t* i2)
    : ownership(0), planeSet{}, planeMask(0), vertexCount(0), vertices(nullptr) {
  LOG_Begin("Initializing TW3D_TriangleClipper");
  vertexBuffer1 = TakeBuffer(v1, ownership, TW3D_V1_OWN, TW3D_V1_GIVEN);
  vertexBuffer2 = TakeBuffer(v2, ownership, TW3D_V2_OWN, TW3D_V2_GIVEN);
  indexBuffer1 = TakeBuffer(i1, ownership, TW3D_I1_OWN, TW3D_I1_GIVEN);
  indexBuffer2 = TakeBuffer(i2, ownership, TW3D_I2_OWN, TW3D_I2_GIVEN);
  LOG_Message("v1: %p v2: %p i1: %p i2: %p ", static_cast<void*>(vertexBuffer1),
              static_cast<void*>(vertexBuffer2), static_cast<void*>(indexBuffer1),
              static_cast<void*>(indexBuffer2));
  LOG_End();
}

TW3D_TriangleClipper::~TW3D_TriangleClipper() {
  if ((ownership & TW3D_V1_OWN) && vertexBuffer1) FreeMem(vertexBuffer1);
  if ((ownership & TW3D_V2_OWN) && vertexBuffer2) FreeMem(vertexBuffer2);
  if ((ownership & TW3D_I1_OWN) && indexBuffer1) FreeMem(indexBuffer1);
  if ((ownership & TW3D_I2_OWN) && indexBuffer2) FreeMem(indexBuffer2);
}

int32_t TW3D_TriangleClipper::Clip(const Vector* input, uint32_t count) {
  vertices = input;
  vertexCount = count < TW3D_MAX_POLYGON ? count : TW3D_MAX_POLYGON;
  if (!vertexBuffer1 || !vertexBuffer2) return 0;
  // The first pass writes vertexBuffer2, so input may lie in vertexBuffer1 but not in
  // vertexBuffer2.
  Vector* next = vertexBuffer2;
  Vector* after = vertexBuffer1;
  bool clipped = false;
  uint32_t planes = planeSet.planeCount < TW3D_MAX_PLANES ? planeSet.planeCount : TW3D_MAX_PLANES;
  for (uint32_t j = 0; j < planes; ++j) {
    if (!(planeMask & (1u << j))) continue;
    int32_t r = ClipPolygon(next, vertices, planeSet.planes[j]);
    if (r == 0) return 0;
    if (r > 0) {
      // The buffer just written becomes the next input, and the other one, no longer needed, the
      // next output.
      vertices = next;
      Vector* swap = next;
      next = after;
      after = swap;
      clipped = true;
    }
  }
  return clipped ? -1 : 1;
}

// Relies on vertexCount being at most TW3D_MAX_POLYGON, the size of dist, and replaces it with the
// new count when it clips.
int32_t TW3D_TriangleClipper::ClipPolygon(Vector* output, const Vector* input, const Plane& plane) {
  uint32_t k = vertexCount;
  float dist[TW3D_MAX_POLYGON];
  bool anyOut = false, anyIn = false;
  for (uint32_t i = 0; i < k; ++i) {
    dist[i] = Distance(input[i], plane);
    if (dist[i] < -kEpsilon) anyOut = true;
    if (!(dist[i] < kEpsilon)) anyIn = true;
  }
  // An empty polygon also leaves here, before dist[0] is read.
  if (!anyOut) return -1;
  if (!anyIn) return 0;
  uint32_t n = 0;
  // Writes one output vertex; a polygon never grows past the buffers.
  auto emit = [&](const Vector& v) {
    if (n < TW3D_MAX_POLYGON) output[n++] = v;
  };
  bool inside = dist[0] >= 0.0f;
  uint32_t previous = 0;
  // Starts at vertex 1 and wraps to vertex 0 last, which closes the outline. Distances 1, 1, -1
  // emit vertex 1, the midpoint of edge 1-2, the midpoint of edge 2-0, then vertex 0: four
  // vertices.
  for (uint32_t m = 1; m <= k; ++m) {
    uint32_t j = m % k;
    if (inside) {
      if (dist[j] >= 0.0f) {
        emit(input[j]);
      } else if (dist[j] < -kEpsilon) {
        emit(Intersect(input[previous], dist[previous], input[j], dist[j]));
        inside = false;
      }
    } else if (dist[j] >= kEpsilon) {
      // Coming back inside adds two vertices, the crossing and the vertex itself, which is how a
      // polygon grows.
      emit(Intersect(input[previous], dist[previous], input[j], dist[j]));
      emit(input[j]);
      inside = true;
    }
    previous = j;
  }
  vertexCount = n;
  return n >= 3 ? 1 : 0;
}

void FrustumToObjectSpace(TW3D_PlaneSet* set, const Matrix& objectToCamera) {
  Matrix inverse;
  MatrixInverse(&inverse, objectToCamera);
  Vector t[8];
  for (int i = 0; i < 8; ++i) {
    Vector v{GBL3D_Frustum[i * 3], GBL3D_Frustum[i * 3 + 1], GBL3D_Frustum[i * 3 + 2]};
    TransformPoint(&t[i], v, inverse);
  }
  set->eye = t[0];
  set->planeCount = 6;
  // Point 0 is the eye, shared by the four side planes; the order of the points decides which way
  // each normal faces. The array index is the plane's bit in planeMask.
  set->planes[0] = PlaneFromTriangle(t[0], t[2], t[1]);  // left
  set->planes[1] = PlaneFromTriangle(t[0], t[3], t[2]);  // top
  set->planes[2] = PlaneFromTriangle(t[0], t[4], t[3]);  // right
  set->planes[3] = PlaneFromTriangle(t[0], t[1], t[4]);  // bottom
  set->planes[4] = PlaneFromTriangle(t[1], t[3], t[2]);  // near
  set->planes[5] = PlaneFromTriangle(t[5], t[6], t[7]);  // far
}
