// Triangle planes and bounding spheres.
#include "scene3d/geometry.h"
#include "scene3d/fastmath.h"

#include <cstring>

namespace {

// The fast root, 0 for 0 (the table gives a tiny value there).
float Root(float squared) { return squared == 0 ? 0 : FASTMATH_Sqrt(squared); }

}  // namespace

Plane PlaneFromTriangle(const Vector& p0, const Vector& p1, const Vector& p2) {
  Vector a = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  Vector b = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  Vector n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  float s = Root(n.x * n.x + n.y * n.y + n.z * n.z);
  if (s == 0) return {{0, 0, 0}, 0};
  // A first guess of 1/s from the exponent bits, refined by one Newton step.
  uint32_t sBits, guessBits;
  std::memcpy(&sBits, &s, sizeof(sBits));
  guessBits = 0x7F000000u - sBits;
  float r0;
  std::memcpy(&r0, &guessBits, sizeof(r0));
  float r = r0 * (2 - r0 * s);
  n = {n.x * r, n.y * r, n.z * r};
  return {n, n.x * p0.x + n.y * p0.y + n.z * p0.z};
}

Sphere BoundingSphere(const Vector* vertices, uint32_t count) {
  Vector lo = {1048576, 1048576, 1048576}, hi = {-1048576, -1048576, -1048576};
  for (uint32_t i = 0; i < count; ++i) {
    const Vector& v = vertices[i];
    if (v.x < lo.x) lo.x = v.x;
    if (v.y < lo.y) lo.y = v.y;
    if (v.z < lo.z) lo.z = v.z;
    if (v.x > hi.x) hi.x = v.x;
    if (v.y > hi.y) hi.y = v.y;
    if (v.z > hi.z) hi.z = v.z;
  }
  Sphere sphere;
  sphere.centre = {lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f, lo.z + (hi.z - lo.z) * 0.5f};
  Vector e = {hi.x - sphere.centre.x, hi.y - sphere.centre.y, hi.z - sphere.centre.z};
  sphere.radius = Root(e.x * e.x + e.y * e.y + e.z * e.z);
  return sphere;
}
