// Matrix and vector toolkit.
#include "scene3d/matrix.h"

#include <cmath>
#include <cstring>

// Builds, combines and inverts affine transforms kept as three rows of four floats, with the
// translation in m[3], m[7] and m[11] and an implied last row 0 0 0 1. Points are column vectors,
// so a product applies its right operand first. The results go straight into the caller's matrix,
// and TransformPoint then carries points through it.
void MatrixIdentity(Matrix* out) {
  std::memset(out->m, 0, sizeof(out->m));
  out->m[0] = out->m[5] = out->m[10] = 1;
}

void MatrixCopy(Matrix* out, const Matrix& in) { std::memcpy(out->m, in.m, sizeof(out->m)); }

// out must be neither a nor b: its elements are written while both are still being read.
void MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
  for (int row = 0; row < 3; ++row) {
    const float* r = a.m + row * 4;
    for (int col = 0; col < 4; ++col)
      out->m[row * 4 + col] = r[0] * b.m[col] + r[1] * b.m[4 + col] + r[2] * b.m[8 + col];
    // b's implied last row adds a's own translation to the fourth column only.
    out->m[row * 4 + 3] += r[3];
  }
}

void MatrixInverse(Matrix* out, const Matrix& in) {
  const float* m = in.m;
  float c00 = m[5] * m[10] - m[6] * m[9], c01 = m[2] * m[9] - m[1] * m[10], c02 = m[1] * m[6] - m[2] * m[5];
  float c10 = m[6] * m[8] - m[4] * m[10], c11 = m[0] * m[10] - m[2] * m[8], c12 = m[2] * m[4] - m[0] * m[6];
  float c20 = m[4] * m[9] - m[5] * m[8], c21 = m[1] * m[8] - m[0] * m[9], c22 = m[0] * m[5] - m[1] * m[4];
  float determinant = m[0] * c00 + m[1] * c10 + m[2] * c20;
  // A singular matrix gets finite but huge terms instead of a division by zero: scale (0, 1, 1)
  // gives about 1000000 in m[0].
  if (determinant == 0) determinant = 0.000001f;
  float inverse = 1 / determinant;
  float r[9] = {c00 * inverse, c01 * inverse, c02 * inverse, c10 * inverse, c11 * inverse,
                c12 * inverse, c20 * inverse, c21 * inverse, c22 * inverse};
  for (int row = 0; row < 3; ++row) {
    const float* rr = r + row * 3;
    out->m[row * 4 + 0] = rr[0];
    out->m[row * 4 + 1] = rr[1];
    out->m[row * 4 + 2] = rr[2];
    // Undoes the translation after the linear part: x' = 2x + 6 inverts to 0.5x - 3. Later rows
    // still read in's translation, so out must not be in.
    out->m[row * 4 + 3] = -(rr[0] * m[3] + rr[1] * m[7] + rr[2] * m[11]);
  }
}

void MatrixScale(Matrix* out, float x, float y, float z) {
  std::memset(out->m, 0, sizeof(out->m));
  out->m[0] = x;
  out->m[5] = y;
  out->m[10] = z;
}

void MatrixTranslation(Matrix* out, float x, float y, float z) {
  MatrixIdentity(out);
  out->m[3] = x;
  out->m[7] = y;
  out->m[11] = z;
}

// Angles are in degrees; the turn about x applies first, then y, then z. With az = 90 alone, (1,
// 0, 0) goes to (0, 1, 0).
void MatrixRotation(Matrix* out, float ax, float ay, float az) {
  float a = ax * MATH_DEG_TO_RAD, b = ay * MATH_DEG_TO_RAD, g = az * MATH_DEG_TO_RAD;
  float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sg = std::sin(g), cg = std::cos(g);
  float* m = out->m;
  m[0] = cb * cg;
  m[1] = sa * sb * cg - ca * sg;
  m[2] = ca * sb * cg + sa * sg;
  m[4] = cb * sg;
  m[5] = sa * sb * sg + ca * cg;
  m[6] = ca * sb * sg - sa * cg;
  m[8] = -sb;
  m[9] = sa * cb;
  m[10] = ca * cb;
  m[3] = m[7] = m[11] = 0;
}

void TransformPoint(Vector* out, const Vector& p, const Matrix& m) {
  // The temporary lets out and p be the same vector.
  Vector r = {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
              m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
              m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
  *out = r;
}

float VectorLength(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void VectorNormalize(Vector* v) {
  float length = VectorLength(*v);
  if (length == 0) return;
  v->x /= length;
  v->y /= length;
  v->z /= length;
}

void CameraLookAt(Matrix* out, const Vector& position, const Vector& target, float roll) {
  Vector d = {target.x - position.x, target.y - position.y, target.z - position.z};
  float length = VectorLength(d);
  // Coinciding points give no direction, so the view falls back to +z.
  if (length == 0) d = {0, 0, 1}, length = 1;
  float sine = d.y / length;  // within [-1, 1] but for rounding
  float yaw = -std::atan2(d.x, d.z), pitch = std::asin(sine > 1 ? 1 : sine < -1 ? -1 : sine);
  float rho = -roll * MATH_DEG_TO_RAD;
  float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
  float sr = std::sin(rho), cr = std::cos(rho);
  // The last row equals the unit view direction, so the target lands on the +z axis at its
  // distance.
  float rows[9] = {cr * cy + sr * sp * sy, sr * cp,  cr * sy - sr * sp * cy,
                   cr * sp * sy - sr * cy, cr * cp,  -cr * sp * cy - sr * sy,
                   -cp * sy,               sp,       cp * cy};
  for (int row = 0; row < 3; ++row) {
    const float* r = rows + row * 3;
    out->m[row * 4 + 0] = r[0];
    out->m[row * 4 + 1] = r[1];
    out->m[row * 4 + 2] = r[2];
    // Moves position to the origin: from (0, 0, -10) towards (0, 0, 0) without roll, m[11] is 10.
    out->m[row * 4 + 3] = -(r[0] * position.x + r[1] * position.y + r[2] * position.z);
  }
}
