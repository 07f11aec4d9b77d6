// Quaternion operations.
#include "scene3d/quaternion.h"

#include <cmath>

namespace {

float VectorPartLength(const Quaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z); }

float FullLength(const Quaternion& q) { return std::sqrt(QuaternionDot(q, q)); }

}  // namespace

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
  // The order of the factors matters. As a rotation the product turns by b first and then by a,
  // which is how the tracks accumulate their keys.
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}

Quaternion QuaternionFromAngleAxis(float angle, float x, float y, float z) {
  float s = std::sin(angle / 2);
  return {std::cos(angle / 2), x * s, y * s, z * s};
}

float QuaternionDot(const Quaternion& a, const Quaternion& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

Quaternion QuaternionFlip(const Quaternion& q) {
  float length = FullLength(q);
  // For a unit quaternion the result is its inverse. The small factor only avoids a division by
  // zero, as the components are 0 in that case.
  float m = length != 0 ? 1 / length : 0.00001f;
  return {q.w * m, -q.x * m, -q.y * m, -q.z * m};
}

Quaternion QuaternionExp(const Quaternion& q) {
  float theta = VectorPartLength(q);
  // sin θ / θ tends to 1 as θ nears 0, so a zero vector part gives (1, 0, 0, 0).
  float s = theta > 0 ? std::sin(theta) / theta : 1;
  return {std::cos(theta), q.x * s, q.y * s, q.z * s};
}

Quaternion QuaternionLog(const Quaternion& q) {
  float theta = q.w != 0 ? std::atan(VectorPartLength(q) / q.w) : MATH_HALF_PI;
  return {0, q.x * theta, q.y * theta, q.z * theta};
}

Quaternion QuaternionLogDifference(const Quaternion& a, const Quaternion& b) {
  float n = QuaternionDot(a, a);
  float divisor = n != 0 ? n : 1;
  // The conjugate over the squared length is the inverse for a of any length but 0.
  Quaternion inverse = {a.w / divisor, -a.x / divisor, -a.y / divisor, -a.z / divisor};
  Quaternion d = QuaternionMultiply(inverse, b);
  float length = VectorPartLength(d);
  float s = QuaternionDot(a, b) / (FullLength(a) * FullLength(b));
  float theta = s != 0 ? std::atan(length / s) : MATH_HALF_PI;
  // Dividing here makes the products below the unit axis times the angle.
  if (length != 0) theta /= length;
  return {0, d.x * theta, d.y * theta, d.z * theta};
}

void QuaternionSlerp(Quaternion* a, const Quaternion& b, float t) {
  float c = QuaternionDot(*a, b);
  float s0 = 1 - t, s1 = t;
  // Near c = ±1 the sine is almost 0, so the linear weights stay. The test also keeps a c rounded
  // beyond ±1 away from acos.
  if (1 - std::fabs(c) >= 0.000001f) {
    float omega = std::acos(c);
    float sinOmega = std::sin(omega);
    s0 = std::sin((1 - t) * omega) / sinOmega;
    s1 = std::sin(t * omega) / sinOmega;
  }
  *a = {s0 * a->w + s1 * b.w, s0 * a->x + s1 * b.x, s0 * a->y + s1 * b.y, s0 * a->z + s1 * b.z};
}

void QuaternionToMatrix(Matrix* out, const Quaternion& q) {
  // Nothing is normalised: a quaternion of length 2 gives the rotation scaled by 4.
  float w = q.w, x = q.x, y = q.y, z = q.z;
  float* m = out->m;
  m[0] = w * w + x * x - y * y - z * z;
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[4] = 2 * (w * z + x * y);
  m[5] = w * w - x * x + y * y - z * z;
  m[6] = 2 * (y * z - w * x);
  m[8] = 2 * (x * z - w * y);
  m[9] = 2 * (y * z + w * x);
  m[10] = w * w - x * x - y * y + z * z;
  m[3] = m[7] = m[11] = 0;
}
