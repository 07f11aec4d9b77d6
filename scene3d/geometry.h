// Planes of triangles and bounding spheres of vertex sets, with the fast
// square root of the renderer's start-up tables.
// Depends on: scene3d/types.h, scene3d/fastmath.h.
#pragma once
#include <cstdint>

#include "scene3d/types.h"

// The plane through three points: unit normal (p1 − p0) × (p2 − p0) and its
// distance n · p0; a degenerate triangle gives a zero normal and distance 0.
Plane PlaneFromTriangle(const Vector& p0, const Vector& p1, const Vector& p2);
// The sphere around the vertices' bounding box (box from ±1048576 when empty).
Sphere BoundingSphere(const Vector* vertices, uint32_t count);
