// Keyframe tracks ("splines"): keys at integer frames with tension, continuity,
// bias and ease; real and vertex tracks follow Kochanek–Bartels Hermite curves,
// rotation tracks spherical quadrangle interpolation of quaternions. A track is
// read and initialised with its T3D file and evaluated at fractional frames.
// Depends on: scene3d (types, quaternion, matrix, t3d_file), runtime (log, mem).
#pragma once
#include <cstdint>

#include "scene3d/t3d_file.h"
#include "scene3d/types.h"

// One key; fields a kind of track does not use stay zero.
struct SplineKey {
  float value[3];             // vertex value; a real track uses value[0]
  float incoming[3];          // tangent arriving at the key (real, vertex)
  float outgoing[3];          // tangent leaving the key (real, vertex)
  float angleAxis[4];         // accumulated angle (radians) and the axis as read (rotation)
  Quaternion rotation;        // absolute rotation at the key (rotation)
  Quaternion inControl;       // squad control quaternions (rotation)
  Quaternion outControl;
  float tension, continuity, bias;
  float easeOut;              // applied when the curve leaves this key
  float easeIn;               // applied when the curve arrives at this key
  int32_t frame;              // used as u16
  SplineKey* next;
};

// One track: a singly linked list of keys in file order.
struct Spline {
  uint16_t keyCount;
  uint16_t firstFrame;
  uint16_t lastFrame;
  uint16_t length;            // last frame + 1 (0 when the last frame is 65535)
  uint16_t sceneFrames;       // frame count of the scene when read (0 for 65536)
  SplineKey* firstKey;
  SplineKey* lastKey;
};

// Loop flags of the evaluation functions.
constexpr uint32_t SPLINE_LOOP_LENGTH = 1;  // wrap the frame by the track's length
constexpr uint32_t SPLINE_LOOP_SCENE = 2;   // wrap it by the scene's frame count

// Read one track body from the T3D file and initialise it; the scene's frame
// count is copied into the track. Null (with a logged error) when the file
// cannot hold the keys it announces.
Spline* ReadVertexSpline(T3DFile* file, int32_t sceneFrames);
Spline* ReadRealSpline(T3DFile* file, int32_t sceneFrames);
Spline* ReadRotationSpline(T3DFile* file, int32_t sceneFrames);
// Tangents of a real or vertex track.
void InitSpline(Spline* spline);
// Control quaternions of a rotation track.
void InitRotationSpline(Spline* spline);
// The value at a frame. False for none, an empty track (logged) or a frame
// before the first key; the caller then uses its stored value.
bool GetRealValue(float* out, const Spline* spline, float frame, uint32_t loopFlags);
bool GetVertexValue(Vector* out, const Spline* spline, float frame, uint32_t loopFlags);
// The rotation at a frame as a matrix with zero translation.
bool GetRotationMatrix(Matrix* out, const Spline* spline, float frame, uint32_t loopFlags);
// Releases the keys, then the header; null does nothing.
void FreeSpline(Spline* spline);
