// Matrix toolkit, quaternion operations, camera view matrix, triangle planes
// and bounding spheres, against values worked out by hand.
#include "scene3d/fastmath.h"
#include "scene3d/geometry.h"
#include "scene3d/matrix.h"
#include "scene3d/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-4f;

// Matrices are three rows of four, with the translation in m[3], m[7] and m[11]. An expected list
// shorter than twelve values still compiles and is filled up with zeros.
void ExpectMatrix(const Matrix& m, const float (&expected)[12], float tolerance = kTolerance) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], expected[i], tolerance) << "m" << i;
}

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = kTolerance) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// MatrixMultiply(out, a, b) gives a · b, so a point passes through b first. Here (1,1,1) is scaled
// to (2,3,4) and moved to (3,5,7); the other way round it is moved to (2,3,4) and scaled to
// (4,9,16).
TEST(MatrixTest, ProductAppliesTheRightHandSideFirst) {
  Matrix translate, scale, both;
  MatrixTranslation(&translate, 1, 2, 3);
  MatrixScale(&scale, 2, 3, 4);
  MatrixMultiply(&both, translate, scale);
  Vector p;
  TransformPoint(&p, {1, 1, 1}, both);
  ExpectVector(p, 3, 5, 7);  // scaled, then moved
  MatrixMultiply(&both, scale, translate);
  TransformPoint(&p, {1, 1, 1}, both);
  ExpectVector(p, 4, 9, 16);  // moved, then scaled
}

// Angles are in degrees, in the order x, y, z. The single turns fix the signs: about y, +z goes to
// +x; about x, +y goes to +z; about z, +x goes to +y.
TEST(MatrixTest, RotationFollowsRzRyRx) {
  Matrix m;
  Vector p;
  MatrixRotation(&m, 0, 90, 0);
  TransformPoint(&p, {0, 0, 1}, m);
  ExpectVector(p, 1, 0, 0);
  MatrixRotation(&m, 90, 0, 0);
  TransformPoint(&p, {0, 1, 0}, m);
  ExpectVector(p, 0, 0, 1);
  MatrixRotation(&m, 0, 0, 90);
  TransformPoint(&p, {1, 0, 0}, m);
  ExpectVector(p, 0, 1, 0);
  // x first, then y, then z: (0,1,0) -> (0,0,1) -> (1,0,0) -> (0,1,0).
  MatrixRotation(&m, 90, 90, 90);
  TransformPoint(&p, {0, 1, 0}, m);
  ExpectVector(p, 0, 1, 0);
  EXPECT_EQ(m.m[3], 0.0f);
  EXPECT_EQ(m.m[11], 0.0f);
}

// The uneven scale matters: the upper 3x3 part is not a pure rotation, so an inverse that merely
// transposed it would fail here.
TEST(MatrixTest, InverseUndoesAnAffineTransform) {
  Matrix rotation, translation, scale, a, m, inverse, product;
  MatrixRotation(&rotation, 30, -45, 60);
  MatrixTranslation(&translation, 4, -5, 6);
  MatrixScale(&scale, 2, 0.5f, 3);
  MatrixMultiply(&a, rotation, scale);
  MatrixMultiply(&m, translation, a);
  MatrixInverse(&inverse, m);
  MatrixMultiply(&product, inverse, m);
  ExpectMatrix(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
}

TEST(MatrixTest, InverseOfASingularMatrixDividesByOneMillionth) {
  Matrix m;
  MatrixScale(&m, 1, 1, 0);
  Matrix inverse;
  MatrixInverse(&inverse, m);
  // Adjugate of diag(1, 1, 0) is diag(0, 0, 1); divided by 0.000001.
  EXPECT_EQ(inverse.m[0], 0.0f);
  EXPECT_EQ(inverse.m[5], 0.0f);
  EXPECT_NEAR(inverse.m[10], 1e6f, 1.0f);
  // With every cofactor 0 as well, a plain division would be 0/0 and give NaN; the replacement
  // divisor keeps all twelve values finite.
  Matrix zero = {};
  MatrixInverse(&inverse, zero);
  for (float value : inverse.m) EXPECT_TRUE(std::isfinite(value));
}

TEST(MatrixTest, VectorLengthAndNormalize) {
  Vector v = {3, 4, 12};
  EXPECT_FLOAT_EQ(VectorLength(v), 13);
  VectorNormalize(&v);
  ExpectVector(v, 3.0f / 13, 4.0f / 13, 12.0f / 13, 1e-6f);
  Vector zero = {0, 0, 0};
  // A zero vector has no direction and must come back as exact zeros, hence the tolerance of 0.
  VectorNormalize(&zero);
  ExpectVector(zero, 0, 0, 0, 0);
}

TEST(CameraLookAtTest, StraightAheadIsATranslation) {
  Matrix m;
  CameraLookAt(&m, {0, 0, 0}, {0, 0, 10}, 0);
  ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  // The translation is minus the position, seen through the rotation, which is the identity here.
  // The target's distance, 27 instead of 10, has no effect.
  CameraLookAt(&m, {1, 2, 3}, {1, 2, 30}, 0);
  ExpectMatrix(m, {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3});
}

TEST(CameraLookAtTest, LookingAlongXTurnsTheAxes) {
  Matrix m;
  CameraLookAt(&m, {0, 0, 0}, {10, 0, 0}, 0);
  EXPECT_NEAR(m.m[8], 1, kTolerance);
  EXPECT_NEAR(m.m[9], 0, kTolerance);
  EXPECT_NEAR(m.m[10], 0, kTolerance);
  EXPECT_NEAR(m.m[0], 0, kTolerance);
  EXPECT_NEAR(m.m[1], 0, kTolerance);
  // Row 0 becomes (0, 0, -1), so a point on world +z ends up at negative x in view space.
  EXPECT_NEAR(m.m[2], -1, kTolerance);
}

TEST(CameraLookAtTest, RowTwoIsTheViewingDirectionAndRollTurnsRowsZeroAndOne) {
  Matrix m;
  CameraLookAt(&m, {1, 1, 1}, {3, 4, 7}, 0);
  // The direction (2, 3, 6) has length 7, so row 2 should be about (0.286, 0.429, 0.857).
  float length = std::sqrt(4.0f + 9.0f + 36.0f);
  EXPECT_NEAR(m.m[8], 2 / length, kTolerance);
  EXPECT_NEAR(m.m[9], 3 / length, kTolerance);
  EXPECT_NEAR(m.m[10], 6 / length, kTolerance);
  // A roll of 90 degrees looking along +z: ρ = −90°, rows (0, −1, 0) and (1, 0, 0).
  CameraLookAt(&m, {0, 0, 0}, {0, 0, 5}, 90);
  ExpectMatrix(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 1e-3f);
}

// The direction has length zero here, so it falls back to +z while the translation still removes
// the position.
TEST(CameraLookAtTest, TargetOnThePositionLooksAlongZ) {
  Matrix m;
  CameraLookAt(&m, {2, 3, 4}, {2, 3, 4}, 0);
  ExpectMatrix(m, {1, 0, 0, -2, 0, 1, 0, -3, 0, 0, 1, -4});
}

// The angle is in radians, and the quaternion stores the cosine and sine of its half. Squaring the
// quarter turn gives w = h² - h² = 0 and z = 2h² = 1, a half turn about z.
TEST(QuaternionTest, ProductComposesRotations) {
  const float h = std::sqrt(0.5f);
  Quaternion quarter = QuaternionFromAngleAxis(static_cast<float>(M_PI / 2), 0, 0, 1);
  EXPECT_NEAR(quarter.w, h, 1e-6f);
  EXPECT_NEAR(quarter.z, h, 1e-6f);
  Quaternion half = QuaternionMultiply(quarter, quarter);
  EXPECT_NEAR(half.w, 0, 1e-6f);
  EXPECT_NEAR(half.z, 1, 1e-6f);
  Matrix m;
  QuaternionToMatrix(&m, half);
  ExpectMatrix(m, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0});
  QuaternionToMatrix(&m, quarter);
  ExpectMatrix(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
}

TEST(QuaternionTest, FlipIsTheNormalisedConjugate) {
  Quaternion f = QuaternionFlip({2, 0, 0, 0});
  EXPECT_FLOAT_EQ(f.w, 1);
  // Components are ordered w, x, y, z, so this is y = 3, z = 4 with length 5. The vector part is
  // negated and divided by 5.
  f = QuaternionFlip({0, 0, 3, 4});
  EXPECT_FLOAT_EQ(f.y, -0.6f);
  EXPECT_FLOAT_EQ(f.z, -0.8f);
  // A zero quaternion stays zero instead of turning into NaN.
  f = QuaternionFlip({0, 0, 0, 0});
  EXPECT_EQ(f.w, 0.0f);
}

TEST(QuaternionTest, ExpAndLogOfAQuarterTurn) {
  // log of (cos 45°, 0, 0, sin 45°) scales v by atan(1) = π/4.
  const float h = std::sqrt(0.5f);
  Quaternion l = QuaternionLog({h, 0, 0, h});
  EXPECT_EQ(l.w, 0.0f);
  // The vector part keeps its own length h as a factor, so z is about 0.555.
  // QuaternionLogDifference divides by that length and gives the full π/4, about 0.785, for the
  // same turn.
  EXPECT_NEAR(l.z, h * static_cast<float>(M_PI / 4), 1e-6f);
  Quaternion e = QuaternionExp({0, 0, 0, static_cast<float>(M_PI / 4)});
  EXPECT_NEAR(e.w, h, 1e-6f);
  EXPECT_NEAR(e.z, h, 1e-6f);
  // Exp ignores w; with a zero vector part the result is the identity.
  Quaternion one = QuaternionExp({5, 0, 0, 0});
  EXPECT_EQ(one.w, 1.0f);
  // With w = 0 the ratio inside the arctangent has no finite value, and the angle must come out as
  // π/2.
  Quaternion right = QuaternionLog({0, 0, 1, 0});
  EXPECT_FLOAT_EQ(right.y, MATH_HALF_PI);
}

TEST(QuaternionTest, LogDifferenceOfAQuarterTurnAboutZ) {
  const float h = std::sqrt(0.5f);
  Quaternion d = QuaternionLogDifference({1, 0, 0, 0}, {h, 0, 0, h});
  // a⁻¹b = (h, 0, 0, h); len = h; s = h; θ = atan(1) / h.
  EXPECT_EQ(d.w, 0.0f);
  EXPECT_NEAR(d.z, static_cast<float>(M_PI / 4), 1e-6f);
}

TEST(QuaternionTest, SlerpHalfwayAndNearlyEqual) {
  const float h = std::sqrt(0.5f);
  Quaternion q = {1, 0, 0, 0};
  // The result overwrites the first operand, which is why q is set again below. The dot product is
  // 0, an angle of 90°, so both weights are sin 45° / sin 90° = h.
  QuaternionSlerp(&q, {0, 0, 0, 1}, 0.5f);
  EXPECT_NEAR(q.w, h, 1e-6f);
  EXPECT_NEAR(q.z, h, 1e-6f);
  q = {1, 0, 0, 0};
  // Equal operands have an angle of 0, where the sine weights would divide by zero; the linear
  // weights 0.75 and 0.25 add up to 1.
  QuaternionSlerp(&q, {1, 0, 0, 0}, 0.25f);  // linear weights
  EXPECT_FLOAT_EQ(q.w, 1);
}

class GeometryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FASTMATH_Init(); }
};

TEST_F(GeometryTest, PlaneOfATriangle) {
  // The normal is (b - a) × (c - a), so swapping two corners flips it. The distance is normal ·
  // corner, here 5.
  Plane p = PlaneFromTriangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
  ExpectVector(p.normal, 0, 0, 1, 1e-4f);
  EXPECT_NEAR(p.distance, 5, 1e-3f);
  // Normal (21, 0, 0): the guess of 1/21 from the bits is 0x7F000000 − 0x41A80000
  // = 0.052734375; one Newton step gives r = r0·(2 − 21·r0) = 0.0470693, so the
  // normal comes out 1.2 % short, as the engine has always had it.
  p = PlaneFromTriangle({0, 0, 0}, {0, 3, 0}, {0, 0, 7});
  // The tight tolerance pins the approximation itself: an exactly normalised 1.0 would fail.
  ExpectVector(p.normal, 0.9884605f, 0, 0, 1e-6f);
  EXPECT_NEAR(p.distance, 0, 1e-6f);
}

// The corners lie on one line, so the cross product is zero, and scaling it must leave exact
// zeros, not NaN.
TEST_F(GeometryTest, DegenerateTriangleGivesAZeroPlane) {
  Plane p = PlaneFromTriangle({1, 1, 1}, {2, 2, 2}, {3, 3, 3});
  ExpectVector(p.normal, 0, 0, 0, 0);
  EXPECT_EQ(p.distance, 0.0f);
}

// The box runs from (-1,0,2) to (3,4,6). The centre is its middle, and the radius is half its
// diagonal, the length of (2,2,2).
TEST_F(GeometryTest, BoundingSphereOfABox) {
  const Vector v[] = {{-1, 0, 2}, {3, 4, 2}, {1, 2, 6}};
  Sphere s = BoundingSphere(v, 3);
  ExpectVector(s.centre, 1, 2, 4);
  EXPECT_NEAR(s.radius, std::sqrt(12.0f), 1e-3f);
}

// With a count of 0 no vertex is read, so a null pointer is accepted. The result is a huge sphere
// round the origin, not an empty one, because the starting box reaches 1048576 along each axis.
// The tolerance of 40 leaves room for the fast root's relative error, up to about 29 at this size.
TEST_F(GeometryTest, BoundingSphereOfNothingIsTheStartingBox) {
  Sphere s = BoundingSphere(nullptr, 0);
  ExpectVector(s.centre, 0, 0, 0, 0);
  EXPECT_NEAR(s.radius, 1048576.0f * std::sqrt(3.0f), 40.0f);
}

}  // namespace
