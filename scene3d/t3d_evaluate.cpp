// Scene evaluation: object matrices through the hierarchy (with the per-object
// cache), sampled tracks and camera view matrices at a frame.
#include "scene3d/t3d.h"
#include "scene3d/matrix.h"
#include "scene3d/quaternion.h"
#include "runtime/log.h"
#include "platform/names.h"


namespace {

// f − trunc(f) plus trunc(f) wrapped by the track's frame count (not wrapped
// when the count is not positive); frames beyond 32 bits are held there.
float WrapSampleFrame(float frame, int32_t frameCount) {
  if (frameCount <= 0) return frame;
  float limited = frame < 2147483520.0f ? frame : 2147483520.0f;
  int32_t whole = static_cast<int32_t>(limited);
  return (limited - static_cast<float>(whole)) + static_cast<float>(whole % frameCount);
}

// Position, rotation and scale interpolated between two samples, as a matrix:
// scale first, then rotation, then translation.
void SampledMatrix(Matrix* out, const T3DSampledTrack& track, float frame) {
  const T3DPositionSample* p = track.positions;
  int last = track.sampleCount - 1;
  float g = WrapSampleFrame(frame, track.frameCount);
  int i = 0;
  if (g > p[last].time) {
    i = last - 1;
    g = p[last].time;
  } else if (g > p[0].time) {
    while (i < last - 1 && !(g <= p[i + 1].time)) ++i;
  }
  float u = (g - p[i].time) / (p[i + 1].time - p[i].time);
  const Vector &p0 = p[i].position, &p1 = p[i + 1].position;
  const Vector &s0 = track.scales[i].scale, &s1 = track.scales[i + 1].scale;
  Quaternion rotation = track.rotations[i].rotation;
  QuaternionSlerp(&rotation, track.rotations[i + 1].rotation, u);
  Matrix turn, scale;
  QuaternionToMatrix(&turn, rotation);
  turn.m[3] = p0.x + (p1.x - p0.x) * u;
  turn.m[7] = p0.y + (p1.y - p0.y) * u;
  turn.m[11] = p0.z + (p1.z - p0.z) * u;
  MatrixScale(&scale, s0.x + (s1.x - s0.x) * u, s0.y + (s1.y - s0.y) * u, s0.z + (s1.z - s0.z) * u);
  MatrixMultiply(out, turn, scale);
}

}  // namespace

void T3DScene::LocalMatrix(Matrix* out, const T3DObject& object, float frame, uint32_t loopFlags) {
  Vector position, scale;
  Matrix rotation, scaling;
  if (!GetVertexValue(&position, object.positionSpline, frame, loopFlags)) position = object.defaultPosition;
  if (!GetRotationMatrix(&rotation, object.rotationSpline, frame, loopFlags))
    QuaternionToMatrix(&rotation, object.defaultRotation);
  if (!GetVertexValue(&scale, object.scaleSpline, frame, loopFlags)) scale = object.defaultScale;
  rotation.m[3] = position.x;
  rotation.m[7] = position.y;
  rotation.m[11] = position.z;
  MatrixScale(&scaling, scale.x, scale.y, scale.z);
  MatrixMultiply(out, rotation, scaling);
}

const Matrix& T3DScene::NodeMatrix(uint16_t objectIndex, float frame, uint32_t loopFlags) {
  // Walk up to the first ancestor already cached at this frame (or the root),
  // then compute downwards: parent node × local, each stored in the cache.
  int depth = 0;
  for (uint16_t i = objectIndex; objects[i].cachedFrame != frame; i = objects[i].parent) {
    ancestry[depth++] = i;
    if (objects[i].parent == T3D_NO_PARENT) break;
  }
  while (depth > 0) {
    T3DObject& object = objects[ancestry[--depth]];
    Matrix local;
    LocalMatrix(&local, object, frame, loopFlags);
    if (object.parent == T3D_NO_PARENT) MatrixCopy(&object.cachedMatrix, local);
    else MatrixMultiply(&object.cachedMatrix, objects[object.parent].cachedMatrix, local);
    object.cachedFrame = frame;
  }
  return objects[objectIndex].cachedMatrix;
}

void T3DScene::GetObjectMatrix(Matrix* out, const char* name, float frame, uint32_t loopFlags) {
  const T3DObject* object = nullptr;
  for (uint16_t i = 0; name && i < objectCount && !object; ++i)
    if (NAME_EqualIgnoringCase(objects[i].name, name)) object = &objects[i];
  if (!object) {
    LOG_Error("Could not get object matrix (frame). Object: %d", objectCount ? objectCount : 65535);
    return;
  }
  if (!(frame > 0) || !(object->flags & T3D_ANIMATED)) {
    MatrixCopy(out, object->staticMatrix);
  } else if ((object->flags & T3D_SAMPLED) && object->sampledTrack) {
    // The loader keeps only tracks of two samples or more.
    SampledMatrix(out, *object->sampledTrack, frame);
  } else {
    const Matrix& node = NodeMatrix(static_cast<uint16_t>(object - objects), frame, loopFlags);
    MatrixMultiply(out, node, object->pivotMatrix);
  }
}

void T3DScene::GetCameraMatrix(Matrix* out, uint16_t cameraIndex, float frame, uint32_t loopFlags) {
  if (cameraIndex >= cameraCount) {
    LOG_Error("Could not get camera (frame). Camera: %d", cameraIndex);
    return;
  }
  const T3DCamera& camera = cameras[cameraIndex];
  float roll = camera.roll;
  Vector position = camera.position, target = camera.targetPosition;
  if (frame > 0 && (camera.cameraFlags & 0x01)) {
    if (!GetRealValue(&roll, camera.rollSpline, frame, loopFlags)) roll = camera.roll;
    if (!GetVertexValue(&position, camera.positionSpline, frame, loopFlags)) position = camera.position;
  }
  if (frame > 0 && (camera.targetFlags & 0x01))
    if (!GetVertexValue(&target, camera.targetSpline, frame, loopFlags)) target = camera.targetPosition;
  CameraLookAt(out, position, target, roll * MATH_RAD_TO_DEG);
}
