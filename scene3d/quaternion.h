// Quaternion operations of the rotation tracks: product, angle-axis, flip,
// exponential, logarithm, log-difference, slerp and the rotation matrix.
// Depends on: scene3d/types.h.
#pragma once
#include "scene3d/types.h"

// a × b (Hamilton product).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// (cos(angle/2), axis × sin(angle/2)); the axis is used as given.
Quaternion QuaternionFromAngleAxis(float angle, float x, float y, float z);
// Four-component dot product.
float QuaternionDot(const Quaternion& a, const Quaternion& b);
// The conjugate divided by the length (by 0.00001 for a zero quaternion).
Quaternion QuaternionFlip(const Quaternion& q);
// exp of (w, v): (cos|v|, v·sin|v|/|v|); w is ignored.
Quaternion QuaternionExp(const Quaternion& q);
// log of (w, v): (0, v·atan(|v|/w)), the angle π/2 when w is 0.
Quaternion QuaternionLog(const Quaternion& q);
// The logarithm of a⁻¹ × b, with the angle taken from the dot product of a and b.
Quaternion QuaternionLogDifference(const Quaternion& a, const Quaternion& b);
// Spherical interpolation from a (t = 0) to b (t = 1), written into a; no sign
// correction, no normalisation.
void QuaternionSlerp(Quaternion* a, const Quaternion& b, float t);
// The rotation matrix of q, translation 0.
void QuaternionToMatrix(Matrix* out, const Quaternion& q);
