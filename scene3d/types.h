// The small value types shared by every 3D module: vectors, quaternions, affine
// matrices, planes and spheres, all 32-bit float.
// Depends on: nothing.
#pragma once

// A point or direction.
struct Vector {
  float x, y, z;
};

// A rotation (unit when it comes from an angle and a unit axis).
struct Quaternion {
  float w, x, y, z;
};

// 3 × 4 row-major affine matrix applied to column vectors: rows (m0..m3),
// (m4..m7), (m8..m11); the fourth column is the translation.
struct Matrix {
  float m[12];
};

// Unit normal and distance from the origin along it (n · p = distance on the plane).
struct Plane {
  Vector normal;
  float distance;
};

// Centre and radius.
struct Sphere {
  Vector centre;
  float radius;
};

// The program's rounded angle constants (π taken as 3.141621).
constexpr float MATH_HALF_PI = 1.5708106f;
constexpr float MATH_DEG_TO_RAD = 0.01745345f;
constexpr float MATH_RAD_TO_DEG = 57.29526f;
