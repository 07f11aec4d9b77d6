// Keyframe tracks: reading, tangents, control quaternions and evaluation.
#include "scene3d/spline.h"
#include "scene3d/matrix.h"
#include "scene3d/quaternion.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kFullTurn = 6.283241f;  // 2π with the program's π

// A key's frame as the tracks use it: the low 16 bits.
float FrameOf(const SplineKey* key) { return static_cast<uint16_t>(key->frame); }

enum class TrackKind { Real, Vertex, Rotation };

// The part of a track that an evaluation falls on: one key's value (b null) or
// the interval from a to b at parameter t.
struct Segment {
  const SplineKey* a;
  const SplineKey* b;
  float t;
};

// Applies the ease of the interval: ease out of its first key, ease in of its second.
float Ease(float t, float e1, float e2) {
  if (e1 + e2 == 0) return t;
  if (e1 + e2 > 1) {
    float sum = e1 + e2;
    e1 /= sum;
    e2 /= sum;
  }
  float s = 1 / (2 - e1 - e2);
  if (t < e1) return (s / e1) * t * t;
  if (t < 1 - e2) return s * (2 * t - e1);
  return 1 - (s / e2) * (1 - t) * (1 - t);
}

// The frame as an integer without overflow: truncated toward zero and held
// within the 32-bit range (not-a-number counts as 0).
int32_t WholeFrame(float frame) {
  if (!(frame == frame)) return 0;
  if (frame >= 2147483520.0f) return 2147483520;
  if (frame <= -2147483520.0f) return -2147483520;
  return static_cast<int32_t>(frame);
}

// Finds what a track gives at a frame (see GetRealValue); false when nothing.
bool FindSegment(const Spline* spline, float frame, uint32_t loopFlags, const char* emptyMessage,
                 Segment* segment) {
  if (!spline) return false;
  if (spline->keyCount == 0 || !spline->firstKey) {
    LOG_Error("%s", emptyMessage);
    return false;
  }
  if (spline->keyCount == 1) {
    *segment = {spline->firstKey, nullptr, 0};
    return true;
  }
  int32_t n = WholeFrame(frame);
  float fraction = frame - static_cast<float>(n % 65536);
  int64_t k = n;
  // A length or scene frame count of 0 stands for 65536, a whole turn of the u16 frame.
  if (loopFlags & SPLINE_LOOP_LENGTH) k = n % (spline->length ? spline->length : 65536);
  if ((loopFlags & SPLINE_LOOP_SCENE) && spline->sceneFrames) k = (k % 65536) % spline->sceneFrames;
  uint16_t key = static_cast<uint16_t>(k);
  if (key < spline->firstFrame) return false;
  if (key >= spline->lastFrame) {
    *segment = {spline->lastKey, nullptr, 0};
    return true;
  }
  const SplineKey* a = spline->firstKey;
  const SplineKey* b = a->next;
  while (FrameOf(b) <= key && b->next) {
    a = b;
    b = b->next;
  }
  float t = (key + fraction - FrameOf(a)) / (FrameOf(b) - FrameOf(a));
  *segment = {a, b, Ease(t, a->easeOut, b->easeIn)};
  return true;
}

// Hermite interpolation of one component between two keys.
float Hermite(const Segment& s, int c) {
  float t = s.t, t2 = t * t, t3 = t2 * t;
  float h1 = 2 * t3 - 3 * t2 + 1, h2 = 3 * t2 - 2 * t3, h3 = t3 - 2 * t2 + t, h4 = t3 - t2;
  return h1 * s.a->value[c] + h2 * s.b->value[c] + h3 * s.a->outgoing[c] + h4 * s.b->incoming[c];
}

// Reads the key parameters and the value of one key; false at a short file.
bool ReadKey(T3DFile* file, TrackKind kind, SplineKey* key) {
  float parameters[5];
  int valueCount = kind == TrackKind::Real ? 1 : kind == TrackKind::Vertex ? 3 : 4;
  float values[4] = {0, 0, 0, 0};
  if (!T3DFILE_ReadI32(file, &key->frame) || !T3DFILE_ReadFloats(file, parameters, 5) ||
      !T3DFILE_ReadFloats(file, values, static_cast<uint32_t>(valueCount)))
    return false;
  key->tension = parameters[0];
  key->continuity = parameters[1];
  key->bias = parameters[2];
  key->easeOut = parameters[3];
  key->easeIn = parameters[4];
  if (kind == TrackKind::Rotation) std::memcpy(key->angleAxis, values, sizeof(key->angleAxis));
  else std::memcpy(key->value, values, sizeof(key->value));
  return true;
}

// Appends a copy of a key to the track's list.
void AppendKey(Spline* spline, const SplineKey& key) {
  SplineKey* copy = static_cast<SplineKey*>(GetMem(sizeof(SplineKey)));
  *copy = key;
  copy->next = nullptr;
  if (spline->lastKey) spline->lastKey->next = copy;
  else spline->firstKey = copy;
  spline->lastKey = copy;
  ++spline->keyCount;
}

// Turns each rotation key (relative to the one before) into an absolute rotation.
void AccumulateRotations(Spline* spline) {
  Quaternion running = {1, 0, 0, 0};
  float angle = 0;
  for (SplineKey* key = spline->firstKey; key; key = key->next) {
    const float* aa = key->angleAxis;
    Quaternion r = QuaternionFromAngleAxis(aa[0], aa[1], aa[2], aa[3]);
    angle += aa[0];
    key->angleAxis[0] = angle;
    running = QuaternionMultiply(r, running);
    key->rotation = running;
  }
}

// Reads a track body of the given kind and initialises it.
Spline* ReadSpline(T3DFile* file, int32_t sceneFrames, TrackKind kind) {
  uint16_t count = 0;
  T3DFILE_ReadU16(file, &count);
  uint32_t keySize = kind == TrackKind::Real ? 28 : kind == TrackKind::Vertex ? 36 : 40;
  if (!T3DFILE_HasRecords(file, count, keySize, "Track keys")) return nullptr;
  Spline* spline = static_cast<Spline*>(GetMem(sizeof(Spline)));
  std::memset(spline, 0, sizeof(Spline));
  for (uint32_t i = 0; i < count; ++i) {
    SplineKey key;
    std::memset(&key, 0, sizeof(key));
    if (!ReadKey(file, kind, &key)) break;
    AppendKey(spline, key);
  }
  if (spline->firstKey) {
    spline->firstFrame = static_cast<uint16_t>(spline->firstKey->frame);
    spline->lastFrame = static_cast<uint16_t>(spline->lastKey->frame);
    spline->length = static_cast<uint16_t>(spline->lastFrame + 1);
  }
  spline->sceneFrames = static_cast<uint16_t>(sceneFrames);
  if (kind == TrackKind::Rotation) {
    AccumulateRotations(spline);
    InitRotationSpline(spline);
  } else {
    InitSpline(spline);
  }
  return spline;
}

}  // namespace

namespace {

// The tension, continuity and bias terms of a key, with the frame-spacing
// factors of its neighbours (1 and 1 when it lacks one).
struct TcbTerms {
  float fp, fn, tm, cm, cp, bm, bp;
};

TcbTerms Terms(const SplineKey* previous, const SplineKey* key, const SplineKey* next) {
  TcbTerms terms;
  terms.fp = terms.fn = 1;
  if (previous && next) {
    float dt = (FrameOf(next) - FrameOf(previous)) / 2;
    terms.fp = (FrameOf(key) - FrameOf(previous)) / dt;
    terms.fn = (FrameOf(next) - FrameOf(key)) / dt;
    float c = std::fabs(key->continuity);
    terms.fp = terms.fp + c - c * terms.fp;
    terms.fn = terms.fn + c - c * terms.fn;
  }
  terms.tm = (1 - key->tension) / 2;
  terms.cm = 1 - key->continuity;
  terms.cp = 2 - terms.cm;
  terms.bm = 1 - key->bias;
  terms.bp = 2 - terms.bm;
  return terms;
}

// Tangents of a key between two others.
void InnerTangents(const SplineKey* previous, SplineKey* key, const SplineKey* next) {
  TcbTerms k = Terms(previous, key, next);
  float ksm = k.tm * k.cm * k.bp * k.fp, ksp = k.tm * k.cp * k.bm * k.fp;
  float kdm = k.tm * k.cp * k.bp * k.fn, kdp = k.tm * k.cm * k.bm * k.fn;
  for (int c = 0; c < 3; ++c) {
    float dm = key->value[c] - previous->value[c], dp = next->value[c] - key->value[c];
    key->incoming[c] = ksm * dm + ksp * dp;
    key->outgoing[c] = kdm * dm + kdp * dp;
  }
}

// The end tangent over three keys: 1.5·(a − b/2) + b·(0.75 − g/(2h)).
float EndTangent(float a, float b, float g, float h) { return 1.5f * (a - b / 2) + b * (0.75f - g / (2 * h)); }

// Outgoing tangent of the first key and incoming tangent of the last, from the
// three keys at each end.
void EndTangents(Spline* spline, SplineKey* third, SplineKey* beforeLast, SplineKey* thirdLast) {
  SplineKey *k0 = spline->firstKey, *k1 = k0->next, *last = spline->lastKey;
  float g0 = FrameOf(k1) - FrameOf(k0), h0 = FrameOf(third) - FrameOf(k0);
  float g1 = FrameOf(last) - FrameOf(beforeLast), h1 = FrameOf(last) - FrameOf(thirdLast);
  for (int c = 0; c < 3; ++c) {
    k0->outgoing[c] = EndTangent(k1->value[c] - k0->value[c], third->value[c] - k0->value[c], g0, h0);
    last->incoming[c] = EndTangent(last->value[c] - beforeLast->value[c],
                                   last->value[c] - thirdLast->value[c], g1, h1);
  }
}

// Multiplies every component of q by s.
Quaternion Scaled(const Quaternion& q, float s) { return {q.w * s, q.x * s, q.y * s, q.z * s}; }

Quaternion Sum(const Quaternion& a, const Quaternion& b) { return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z}; }

// The logarithmic difference towards a neighbour, or, past a full turn, the
// logarithm of the axis.
Quaternion LogTowards(const SplineKey* from, const SplineKey* to, const SplineKey* axisKey, bool forward) {
  if (std::fabs(to->angleAxis[0] - from->angleAxis[0]) > kFullTurn) {
    const float* aa = axisKey->angleAxis;
    return QuaternionLog({0, aa[1], aa[2], aa[3]});
  }
  const SplineKey* key = forward ? from : to;
  Quaternion neighbour = forward ? to->rotation : from->rotation;
  if (QuaternionDot(neighbour, key->rotation) < 0) neighbour = QuaternionFlip(neighbour);
  return forward ? QuaternionLogDifference(key->rotation, neighbour)
                 : QuaternionLogDifference(neighbour, key->rotation);
}

// The squad control quaternions of one key; either neighbour may be missing.
void ControlQuaternions(const SplineKey* previous, SplineKey* key, const SplineKey* next) {
  Quaternion qm = {0, 0, 0, 0}, qp = {0, 0, 0, 0};
  if (previous) qm = LogTowards(previous, key, key, false);
  if (next) qp = LogTowards(key, next, next, true);
  if (!previous) qm = qp;
  if (!next) qp = qm;
  TcbTerms k = Terms(previous, key, next);
  float ksm = 1 - k.tm * k.cm * k.bp * k.fp, ksp = -k.tm * k.cp * k.bm * k.fp;
  float kdm = k.tm * k.cp * k.bp * k.fn, kdp = k.tm * k.cm * k.bm * k.fn - 1;
  Quaternion qa = Scaled(Sum(Scaled(qm, kdm), Scaled(qp, kdp)), 0.5f);
  Quaternion qb = Scaled(Sum(Scaled(qm, ksm), Scaled(qp, ksp)), 0.5f);
  key->inControl = QuaternionMultiply(key->rotation, QuaternionExp(qa));
  key->outControl = QuaternionMultiply(key->rotation, QuaternionExp(qb));
}

}  // namespace

void InitSpline(Spline* spline) {
  if (spline->keyCount == 0) {
    LOG_Error("Can not initialize an empty or negative spline");
    return;
  }
  if (spline->keyCount == 1) {
    LOG_Error("Can not initialize spline with only 1 key");
    return;
  }
  SplineKey *k0 = spline->firstKey, *k1 = k0->next;
  if (spline->keyCount == 2) {
    for (int c = 0; c < 3; ++c) {
      float d = k1->value[c] - k0->value[c];
      k0->incoming[c] = 0;
      k0->outgoing[c] = (1 - k0->tension) * d;
      k1->outgoing[c] = 0;
      k1->incoming[c] = (1 - k1->tension) * d;
    }
    return;
  }
  SplineKey *thirdLast = k0, *beforeLast = k1;
  for (SplineKey *previous = k0, *key = k1; key->next; previous = key, key = key->next) {
    InnerTangents(previous, key, key->next);
    thirdLast = previous;
    beforeLast = key;
  }
  EndTangents(spline, k1->next, beforeLast, thirdLast);
}

void InitRotationSpline(Spline* spline) {
  if (spline->keyCount == 0) {
    LOG_Error("Can not initialize an empty or negative rotation spline");
    return;
  }
  if (spline->keyCount == 1) return;
  SplineKey* beforeLast = spline->firstKey;
  for (SplineKey *previous = spline->firstKey, *key = previous->next; key->next; previous = key, key = key->next) {
    ControlQuaternions(previous, key, key->next);
    beforeLast = key;
  }
  ControlQuaternions(nullptr, spline->firstKey, spline->firstKey->next);
  ControlQuaternions(beforeLast, spline->lastKey, nullptr);
}

Spline* ReadVertexSpline(T3DFile* file, int32_t sceneFrames) { return ReadSpline(file, sceneFrames, TrackKind::Vertex); }

Spline* ReadRealSpline(T3DFile* file, int32_t sceneFrames) { return ReadSpline(file, sceneFrames, TrackKind::Real); }

Spline* ReadRotationSpline(T3DFile* file, int32_t sceneFrames) {
  return ReadSpline(file, sceneFrames, TrackKind::Rotation);
}

bool GetRealValue(float* out, const Spline* spline, float frame, uint32_t loopFlags) {
  Segment s;
  if (!FindSegment(spline, frame, loopFlags, "Could not return real frame value (empty spline)", &s)) return false;
  *out = s.b ? Hermite(s, 0) : s.a->value[0];
  return true;
}

bool GetVertexValue(Vector* out, const Spline* spline, float frame, uint32_t loopFlags) {
  Segment s;
  if (!FindSegment(spline, frame, loopFlags, "Could not return vertex frame value (empty spline)", &s)) return false;
  if (s.b) *out = {Hermite(s, 0), Hermite(s, 1), Hermite(s, 2)};
  else *out = {s.a->value[0], s.a->value[1], s.a->value[2]};
  return true;
}

bool GetRotationMatrix(Matrix* out, const Spline* spline, float frame, uint32_t loopFlags) {
  Segment s;
  if (!FindSegment(spline, frame, loopFlags, "Could not return quaternion frame value (empty spline)", &s))
    return false;
  Quaternion q = s.a->rotation;
  if (s.b) {
    QuaternionSlerp(&q, s.b->rotation, s.t);
    Quaternion controls = s.a->outControl;
    QuaternionSlerp(&controls, s.b->inControl, s.t);
    QuaternionSlerp(&q, controls, 2 * s.t * (1 - s.t));
  }
  QuaternionToMatrix(out, q);
  return true;
}

void FreeSpline(Spline* spline) {
  if (!spline) return;
  for (SplineKey* key = spline->firstKey; key;) {
    SplineKey* next = key->next;
    FreeMem(key);
    key = next;
  }
  FreeMem(spline);
}
