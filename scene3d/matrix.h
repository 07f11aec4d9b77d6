// Matrix and vector toolkit of the 3D code: identity, copy, product, affine
// inverse, scale, translation, rotation from angles, point transform, length,
// normalisation and the camera's view matrix.
// Matrices are 3 × 4 affine, applied to column vectors; A × B applies B first.
// Depends on: scene3d/types.h.
#pragma once
#include "scene3d/types.h"

// out = identity.
void MatrixIdentity(Matrix* out);
// out = in (the 12 values).
void MatrixCopy(Matrix* out, const Matrix& in);
// out = a × b; out must be neither a nor b.
void MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);
// The inverse affine transform; a zero determinant is taken as 0.000001.
void MatrixInverse(Matrix* out, const Matrix& in);
// Diagonal (x, y, z), translation 0.
void MatrixScale(Matrix* out, float x, float y, float z);
// Identity 3 × 3 with translation (x, y, z).
void MatrixTranslation(Matrix* out, float x, float y, float z);
// Rz(az) × Ry(ay) × Rx(ax), angles in degrees, translation 0.
void MatrixRotation(Matrix* out, float ax, float ay, float az);
// out = m · p, translation included.
void TransformPoint(Vector* out, const Vector& p, const Matrix& m);
// √(x² + y² + z²).
float VectorLength(const Vector& v);
// v divided by its length, in place; a zero vector stays zero.
void VectorNormalize(Vector* v);
// The view matrix of a camera at `position` looking at `target`, rolled by
// `roll` degrees: rotation × translation(−position). A target on the position
// itself looks along +z.
void CameraLookAt(Matrix* out, const Vector& position, const Vector& target, float roll);
