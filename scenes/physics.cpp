// PHYSICS scene and letter physics. The step is the classic one: walls
// deflect the last move, the particles are integrated through the work queue,
// the springs are measured again. Three things keep a letter sound whatever
// its data: the spring factor shrinks for letters of many particles (the
// explicit step would otherwise overshoot), a particle that the walls let
// through (past an edge, or from farther than their reach) is put back on the
// wall, and no division by a zero length reaches a position.
#include "scenes/physics.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "platform/clock.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/geometry.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scenes/frame_picture.h"
#include "scenes/scene_objects.h"
#include "video/misc.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSceneFile = "cubs\\dun.t3d";
constexpr const char* kBackgroundFile = "fons\\fons2.jpg";
constexpr float kHalfStepSquared = PHYSICS_TIME_STEP * PHYSICS_TIME_STEP / 2.0f;  // 0.08
constexpr float kDamping = 1.0f - 0.01f * PHYSICS_TIME_STEP;                    // 0.996
constexpr float kHalfPi = 1.5708106f, kPi = 3.141621f;
constexpr float kOscillation = 25.132969f;  // 8π: four oscillations per PosSet entry
constexpr float kSlide = 750.0f, kSway = 50.0f;
constexpr float kLift[PHYSICS_LETTERS] = {-520.0f, -260.0f, 0.0f, 260.0f, 520.0f};
constexpr const char* kNames[2 * PHYSICS_LETTERS] = {"D", "U", "N", "O", "R",
                                                     "BoxD", "BoxU", "BoxN", "BoxO", "BoxR"};
constexpr uint32_t kBoxColours[PHYSICS_LETTERS] = {0x7F7F, 0xBFBF, 0xFFFF, 0xAFAF, 0x5F5F};
constexpr uint32_t kDrawOrder[PHYSICS_LETTERS] = {0, 1, 4, 3, 2};  // D, U, R, O, N

PHYSICS_State state;
bool initialised = false;
TImage* background = nullptr;
View3D* view3d = nullptr;
Particle* queue[PHYSICS_QUEUE_SIZE];

Vector Add(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Scale(const Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector& a) { return std::sqrt(Dot(a, a)); }

// x·y / (|x|·|y|), 0 when that product is 0 (or not a number), kept within [-1, 1].
float Cosine(const Vector& x, const Vector& y) {
  float lengths = Length(x) * Length(y);
  if (!(lengths > 0.0f)) return 0.0f;
  return std::clamp(Dot(x, y) / lengths, -1.0f, 1.0f);
}

// Index of the spring between particles i < j of a body of n particles.
size_t PairIndex(size_t i, size_t j, size_t n) { return i * n - i * (i + 1) / 2 + (j - i - 1); }

// Gives back whatever Init has taken so far and forgets the scene.
void Release() {
  for (PHYSICS_Letter& l : state.letters) PHYSICS_FreeBody(&l.body);
  IMAGE_Free(background);
  background = nullptr;
  if (view3d) VIEW3D_Free(view3d);
  view3d = nullptr;
  delete state.scene;
  state = PHYSICS_State{};
  initialised = false;
}

// The boxes and letters of the file meet the fixed copies and the spring memory.
bool CheckObjects(T3DObject* const* objects) {
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    const T3DObject& letter = *objects[i];
    const T3DObject& box = *objects[PHYSICS_LETTERS + i];
    if (box.faceCount != PHYSICS_BOX_FACES || box.vertexCount > PHYSICS_MAX_BOX_VERTICES) {
      LOG_Error("Box %s has %u vertices and %u faces (a box is 12 faces on at most %u vertices)", box.name,
                box.vertexCount, box.faceCount, PHYSICS_MAX_BOX_VERTICES);
      return false;
    }
    if (letter.vertexCount > PHYSICS_MAX_LETTER_VERTICES) {
      LOG_Error("Letter %s has %u vertices (at most %u)", letter.name, letter.vertexCount,
                PHYSICS_MAX_LETTER_VERTICES);
      return false;
    }
    if (letter.vertexCount > PHYSICS_QUEUE_LIMIT)
      LOG_Message("Letter %s has %u vertices: only the first %u move", letter.name, letter.vertexCount,
                  PHYSICS_QUEUE_LIMIT);
  }
  return true;
}

// The particles of every letter from its centred vertices, springs at rest.
bool BuildLetters() {
  for (PHYSICS_Letter& l : state.letters) {
    state.scene->CenterObject(l.letter);
    if (!PHYSICS_BuildBody(&l.body, l.letter->vertices, l.letter->vertexCount)) return false;
  }
  return true;
}

// Centres and paints the boxes, and builds their walls from copies shrunk to 0.85.
void BuildBoxes() {
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    T3DObject* box = state.letters[i].box;
    state.scene->CenterObject(box);
    for (uint32_t f = 0; f < box->faceCount; ++f) {
      const T3DFace& face = box->faces[f];
      box->facePlanes[f] = PlaneFromTriangle(box->vertices[face.a], box->vertices[face.b], box->vertices[face.c]);
      box->faces[f].colour = kBoxColours[i];
    }
  }
  Matrix shrink;
  MatrixScale(&shrink, PHYSICS_BOX_SCALE, PHYSICS_BOX_SCALE, PHYSICS_BOX_SCALE);
  for (PHYSICS_Letter& l : state.letters) {
    Vector corners[PHYSICS_MAX_BOX_VERTICES];
    for (uint32_t v = 0; v < l.box->vertexCount; ++v) TransformPoint(&corners[v], l.box->vertices[v], shrink);
    for (uint32_t f = 0; f < PHYSICS_BOX_FACES; ++f) {
      const T3DFace& face = l.box->faces[f];
      l.walls[f] = PHYSICS_Wall(corners[face.a], corners[face.b], corners[face.c]);
    }
  }
}

// Recomputes the face planes of a letter whose vertices moved.
void UpdatePlanes(T3DObject* object) {
  for (uint32_t f = 0; f < object->faceCount; ++f) {
    const T3DFace& face = object->faces[f];
    object->facePlanes[f] =
        PlaneFromTriangle(object->vertices[face.a], object->vertices[face.b], object->vertices[face.c]);
  }
}

// The box's front faces, the letter and the box's back faces with matrix
// view x (offset x W).
void DrawLetter(PHYSICS_Letter& l) {
  TW3D_TriangleClipper* clipper = RENDER_GetClipper();
  if (!clipper) return;
  l.letter->boundingSphere = Sphere{{0.0f, 0.0f, 0.0f}, 0.0f};
  Matrix move, placed, m;
  MatrixTranslation(&move, l.offset.x, l.offset.y, l.offset.z);
  MatrixMultiply(&placed, move, l.world);
  MatrixMultiply(&m, state.view, placed);
  FrustumToObjectSpace(&clipper->planeSet, m);
  RENDER_SetColours(128, 128, 128, 0, 0, 0);
  RENDER_Object(0, m, *l.box, 1, 0, 1, 1, 0);
  RENDER_SetColours(255, 255, 255, 0, 16, 32);
  RENDER_Object(0, m, *l.letter, 1, 0, 1, 0, 7);
  RENDER_SetColours(255, 255, 255, 64, 64, 64);
  RENDER_Object(0, m, *l.box, 1, 1, 1, 1, 0);
}

// R(L) of every letter from the angles, gravity in each frame and W(L).
void TurnLetters() {
  const float a = state.angles[0], b = state.angles[1], g = state.angles[2];
  const float angles[PHYSICS_LETTERS][3] = {{a, b, g},
                                            {1.2f * a, 1.3f * b, 1.2f * g},
                                            {-1.4f * a, -1.32f * b, 1.4f * g},
                                            {0.9f * a, 1.23f * b, -1.2f * g},
                                            {-1.6f * a, -b, -1.5f * g}};
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    PHYSICS_Letter& l = state.letters[i];
    Matrix inverse;
    MatrixRotation(&l.rotation, angles[i][0], angles[i][1], angles[i][2]);
    MatrixInverse(&inverse, l.rotation);
    TransformPoint(&l.gravity, l.down, inverse);
    MatrixMultiply(&l.world, l.box->staticMatrix, l.rotation);
  }
}

template <uint32_t L>
void PosUp(float p) { PHYSICS_PosUp(L, p); }
template <uint32_t L>
void PosDown(float p) { PHYSICS_PosDown(L, p); }
template <uint32_t L>
void PosSet(float p) { PHYSICS_PosSet(L, p); }

template <uint32_t L>
void RegisterLetter(const char* letter) {
  char name[32];
  const char* kinds[3] = {"PosUp", "PosDown", "PosSet"};
  GUIO_Callback callbacks[3] = {PosUp<L>, PosDown<L>, PosSet<L>};
  for (int k = 0; k < 3; ++k) {
    std::snprintf(name, sizeof(name), "dunorPHYSICS_%s%s", kinds[k], letter);
    GUIO_AddPublicFunction(callbacks[k], name);
  }
}

}  // namespace

float PHYSICS_SpringFactor(uint32_t count) {
  if (count == 0) return PHYSICS_SPRING;
  return std::min(PHYSICS_SPRING, PHYSICS_STIFFEST / (kHalfStepSquared * static_cast<float>(count)));
}

bool PHYSICS_BuildBody(PHYSICS_Body* body, const Vector* vertices, uint32_t count) {
  *body = PHYSICS_Body{nullptr, count, nullptr, PHYSICS_SpringFactor(count), nullptr};
  if (count == 0) return true;
  if (count > PHYSICS_MAX_LETTER_VERTICES) {
    LOG_Error("A soft body of %u particles is too large (at most %u)", count, PHYSICS_MAX_LETTER_VERTICES);
    return false;
  }
  size_t pairs = static_cast<size_t>(count) * (count - 1) / 2;
  body->particles = static_cast<Particle*>(GetMem(count * static_cast<uint32_t>(sizeof(Particle))));
  body->restLengths = pairs ? static_cast<float*>(GetMem(static_cast<uint32_t>(pairs * sizeof(float)))) : nullptr;
  body->scratch = static_cast<float*>(GetMem(9 * count * static_cast<uint32_t>(sizeof(float))));
  if (!body->particles || (pairs && !body->restLengths) || !body->scratch) {
    PHYSICS_FreeBody(body);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Particle& p = body->particles[i];
    std::memset(&p, 0, sizeof(p));
    p.position = vertices[i];
    p.neighbourCount = static_cast<int32_t>(count - 1);
  }
  PHYSICS_UpdateSprings(body, true);
  for (uint32_t i = 0; i < count; ++i) body->particles[i].previous = body->particles[i].position;
  return true;
}

void PHYSICS_FreeBody(PHYSICS_Body* body) {
  if (body->particles) FreeMem(body->particles);
  if (body->restLengths) FreeMem(body->restLengths);
  if (body->scratch) FreeMem(body->scratch);
  *body = PHYSICS_Body{};
}

void PHYSICS_UpdateSpringsPlain(PHYSICS_Body* body, bool withRestLengths) {
  const size_t n = body->count;
  Particle* p = body->particles;
  for (size_t i = 0; i < n; ++i) {
    p[i].pending = 1;
    p[i].visited = 0;
    p[i].springSum = Vector{0.0f, 0.0f, 0.0f};
  }
  // The spring from j to i is the negated spring from i to j, so each pair is
  // computed once; every particle still sums its springs in neighbour order.
  for (size_t i = 0; i < n; ++i) {
    float* rest = body->restLengths + (i + 1 < n ? PairIndex(i, i + 1, n) : 0);
    for (size_t j = i + 1; j < n; ++j, ++rest) {
      Vector d = Sub(p[j].position, p[i].position);
      float length = Length(d);
      if (withRestLengths) *rest = length;
      Vector spring = {0.0f, 0.0f, 0.0f};
      if (length > 0.0f) {  // two particles on one spot pull nowhere
        float stretch = length - *rest;
        spring = {d.x / length * stretch, d.y / length * stretch, d.z / length * stretch};
      }
      p[i].springSum = Add(p[i].springSum, spring);
      p[j].springSum = Sub(p[j].springSum, spring);
    }
  }
}

namespace {

// One row of springs: from particle i to every j > i (m of them), over
// component arrays. The loop has no dependence between its steps, so the
// compiler runs it on several pairs at once; the sums of i are added after,
// in order, as the plain version adds them.
template <bool WithRest>
void SpringRow(size_t i, size_t m, const float* __restrict x, const float* __restrict y,
               const float* __restrict z, float* __restrict rest, float* __restrict sx, float* __restrict sy,
               float* __restrict sz, float* __restrict rx, float* __restrict ry, float* __restrict rz) {
  const float xi = x[i], yi = y[i], zi = z[i];
  const float* xj = x + i + 1;
  const float* yj = y + i + 1;
  const float* zj = z + i + 1;
  float* tx = sx + i + 1;
  float* ty = sy + i + 1;
  float* tz = sz + i + 1;
  for (size_t k = 0; k < m; ++k) {
    float dx = xj[k] - xi, dy = yj[k] - yi, dz = zj[k] - zi;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (WithRest) rest[k] = length;
    float stretch = length - rest[k];
    bool pulls = length > 0.0f;  // two particles on one spot pull nowhere
    float divisor = pulls ? length : 1.0f;
    float ax = dx / divisor * stretch, ay = dy / divisor * stretch, az = dz / divisor * stretch;
    ax = pulls ? ax : 0.0f;
    ay = pulls ? ay : 0.0f;
    az = pulls ? az : 0.0f;
    rx[k] = ax;
    ry[k] = ay;
    rz[k] = az;
    tx[k] -= ax;
    ty[k] -= ay;
    tz[k] -= az;
  }
  for (size_t k = 0; k < m; ++k) {
    sx[i] += rx[k];
    sy[i] += ry[k];
    sz[i] += rz[k];
  }
}

}  // namespace

void PHYSICS_UpdateSprings(PHYSICS_Body* body, bool withRestLengths) {
  const size_t n = body->count;
  Particle* p = body->particles;
  float* x = body->scratch;
  float *y = x + n, *z = y + n, *sx = z + n, *sy = sx + n, *sz = sy + n, *rx = sz + n, *ry = rx + n, *rz = ry + n;
  for (size_t i = 0; i < n; ++i) {
    p[i].pending = 1;
    p[i].visited = 0;
    x[i] = p[i].position.x;
    y[i] = p[i].position.y;
    z[i] = p[i].position.z;
    sx[i] = sy[i] = sz[i] = 0.0f;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    float* rest = body->restLengths + PairIndex(i, i + 1, n);
    if (withRestLengths)
      SpringRow<true>(i, n - i - 1, x, y, z, rest, sx, sy, sz, rx, ry, rz);
    else
      SpringRow<false>(i, n - i - 1, x, y, z, rest, sx, sy, sz, rx, ry, rz);
  }
  for (size_t i = 0; i < n; ++i) p[i].springSum = Vector{sx[i], sy[i], sz[i]};
}

void PHYSICS_Integrate(PHYSICS_Body* body) {
  const uint32_t n = body->count;
  if (n == 0) return;
  Particle* p = body->particles;
  const float k = body->springFactor;
  const uint32_t reachable = std::min(n, PHYSICS_QUEUE_LIMIT);
  uint32_t queued = 1;
  queue[0] = &p[0];
  p[0].visited = 1;
  if (p[0].fixed) return;
  for (uint32_t q = 0; q < queued; ++q) {
    Particle& P = *queue[q];
    const Vector& s = P.springSum;
    P.velocity = {kDamping * P.velocity.x + 0.5f * P.acceleration.x + k * s.x,
                  kDamping * P.velocity.y + 0.5f * P.acceleration.y + k * s.y,
                  kDamping * P.velocity.z + 0.5f * P.acceleration.z + k * s.z};
    P.displacement = Scale(P.velocity, kHalfStepSquared);
    P.position = Add(P.position, P.displacement);
    P.pending = 0;
    // Neighbours in index order; once every particle that can be queued is,
    // no further neighbour can join.
    for (uint32_t j = 0; j < n && queued < reachable; ++j) {
      Particle& N = p[j];
      if (&N == &P || N.fixed || N.visited || !N.pending) continue;
      queue[queued++] = &N;
      N.visited = 1;
    }
  }
}

CollisionTriangle PHYSICS_Wall(const Vector& p0, const Vector& p1, const Vector& p2) {
  CollisionTriangle t;
  t.p0 = p0;
  t.p1 = p1;
  t.p2 = p2;
  t.normal = Cross(Sub(p1, p0), Sub(p2, p0));
  VectorNormalize(&t.normal);
  t.centroid = Scale(Add(Add(p0, p1), p2), 1.0f / 3.0f);
  return t;
}

bool PHYSICS_Inside(const Vector& h, const Vector& p0, const Vector& p1, const Vector& p2) {
  Vector e0 = Sub(p0, h), e1 = Sub(p1, h), e2 = Sub(p2, h);
  float sum = std::acos(Cosine(e0, e1)) + std::acos(Cosine(e1, e2)) + std::acos(Cosine(e2, e0));
  return std::fabs(sum - PHYSICS_FULL_TURN) < PHYSICS_ANGLE_TOLERANCE;
}

void PHYSICS_Collide(Particle* particle, const CollisionTriangle* walls, uint32_t count, float reach) {
  // The direction of travel changes only when a wall moves the particle.
  Vector travel = Sub(particle->position, particle->previous);
  float distance = Length(travel);
  if (!(distance > 0.0f)) return;  // no direction of travel
  Vector u = Scale(travel, 1.0f / distance);
  for (uint32_t w = 0; w < count; ++w) {
    const CollisionTriangle& t = walls[w];
    const Vector& n = t.normal;
    const Vector prev = particle->previous, pos = particle->position;
    // The signs of the cosines are those of the dot products (u and n are
    // unit vectors or the wall is degenerate and n is zero).
    float dn = Dot(u, n);
    if (!(dn < 0.0f)) continue;  // moving along or with the normal
    if (!(Dot(Sub(t.centroid, prev), n) > 0.0f || Dot(Sub(t.centroid, pos), n) > 0.0f)) continue;
    float d = Dot(t.centroid, n) - Dot(prev, n);
    float nn = Dot(n, n);
    if (!(reach > std::fabs(d / nn))) continue;
    Vector hit = Add(prev, Scale(u, d / dn));
    if (!PHYSICS_Inside(hit, t.p0, t.p1, t.p2)) continue;
    Vector& a = particle->acceleration;
    float f = -2.0f * Cosine(a, n);
    if (f > 0.0f) a = Scale(Add(Scale(a, 2.0f), Scale(n, f)), 0.5f);
    Vector& v = particle->velocity;
    f = -2.0f * Cosine(v, n);
    if (f > 0.0f) v = Scale(Add(Scale(v, 2.0f), Scale(n, f)), 0.25f);
    particle->position = hit;
    travel = Sub(particle->position, particle->previous);
    distance = Length(travel);
    if (!(distance > 0.0f)) return;
    u = Scale(travel, 1.0f / distance);
  }
}

void PHYSICS_Contain(Particle* particle, const CollisionTriangle* walls, uint32_t count) {
  for (uint32_t w = 0; w < count; ++w) {
    const Vector& n = walls[w].normal;
    float depth = Dot(Sub(particle->position, walls[w].centroid), n);
    if (!(depth < -PHYSICS_CONTAIN_SLACK)) continue;
    particle->position = Sub(particle->position, Scale(n, depth));
    float outward = Dot(particle->velocity, n);
    if (outward < 0.0f) particle->velocity = Sub(particle->velocity, Scale(n, outward));
  }
}

void PHYSICS_Step(PHYSICS_Letter* letter, const Vector& g) {
  PHYSICS_Body& body = letter->body;
  Particle* p = body.particles;
  for (uint32_t i = 0; i < body.count; ++i) p[i].acceleration = Vector{0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < body.count; ++i) {
    p[i].acceleration = Scale(g, PHYSICS_GRAVITY);
    p[i].accelerationCopy = p[i].acceleration;
    PHYSICS_Collide(&p[i], letter->walls, PHYSICS_BOX_FACES, PHYSICS_REACH);
    PHYSICS_Contain(&p[i], letter->walls, PHYSICS_BOX_FACES);
  }
  for (uint32_t i = 0; i < body.count; ++i) p[i].previous = p[i].position;
  PHYSICS_Integrate(&body);
  PHYSICS_UpdateSprings(&body, false);
  for (uint32_t i = 0; i < body.count && letter->letter && i < letter->letter->vertexCount; ++i)
    letter->letter->vertices[i] = p[i].position;
}

bool PHYSICS_Init() {
  LOG_Message("Initializing LLETRES PHYSICS");
  Release();
  state.scene = new T3DScene();
  T3DObject* objects[2 * PHYSICS_LETTERS];
  bool ok = state.scene->Load(kSceneFile, "") &&
            SCENE_FindObjects(*state.scene, kSceneFile, kNames, 2 * PHYSICS_LETTERS, objects) &&
            CheckObjects(objects);
  if (ok && state.scene->cameraCount == 0) {
    LOG_Error("%s has no camera", kSceneFile);
    ok = false;
  }
  if (ok) ok = (background = FRAMEPIC_Load(kBackgroundFile, 32, false)) != nullptr;
  if (ok) {
    view3d = VIEW3D_Create(static_cast<uint32_t>(GBL_Width), static_cast<uint32_t>(GBL_Height),
                           static_cast<float>(GBL_Width >> 1), static_cast<float>(GBL_Height >> 1), 1.0f,
                           10000.0f, 70.0f, 1.0f);
    ok = view3d != nullptr;
  }
  if (!ok) {
    Release();
    return false;
  }
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    PHYSICS_Letter& l = state.letters[i];
    l.letter = objects[i];
    l.box = objects[PHYSICS_LETTERS + i];
    l.down = l.gravity = Vector{0.0f, 0.0f, -1.0f};
    MatrixIdentity(&l.rotation);
    MatrixCopy(&l.world, l.box->staticMatrix);
  }
  if (!BuildLetters()) {
    Release();
    return false;
  }
  BuildBoxes();
  initialised = true;
  return true;
}

void PHYSICS_Close() {
  LOG_Message("Closing LLETRES PHYSICS");
  Release();
}

void PHYSICS_Register() {
  GUIO_AddPublicFunction(PHYSICS_MakeScene, "dunorPHYSICS_MakeScene");
  GUIO_AddPublicFunction(PHYSICS_OnOff, "dunorPHYSICS_ON_OFF");
  GUIO_AddPublicFunction(PHYSICS_Rotate, "dunorPHYSICS_ROTATE");
  RegisterLetter<0>("D");
  RegisterLetter<1>("U");
  RegisterLetter<2>("N");
  RegisterLetter<3>("O");
  RegisterLetter<4>("R");
}

void PHYSICS_MakeScene(float) {
  if (!initialised || !GBL_Bits || !GBLZ_Bits || GBL_Pixels <= 0) return;
  const uint32_t now = SYS_GetTickCount();
  if (!state.started) {
    state.started = true;
    state.lastStep = now + PHYSICS_STEP_MS + 2;
  }
  VIEW3D_SetCurrent(view3d);
  RENDER_Shade = RENDER_ShadeDiffuse;
  int64_t pixels = std::min<int64_t>(GBL_Pixels, static_cast<int64_t>(background->width) * background->height);
  pixels = std::min<int64_t>(pixels, static_cast<int64_t>(GBLZ_Pitch) * GBLZ_Height);
  MISC_Copy32(GBL_Bits, reinterpret_cast<const uint32_t*>(background->bits), static_cast<uint32_t>(pixels));
  MISC_Fill32(reinterpret_cast<uint32_t*>(GBLZ_Bits), 0, static_cast<uint32_t>(pixels));
  state.scene->GetCameraMatrix(&state.view, 0, 0.0f, 0);
  if (state.rotationOn) {
    float a = (GUIO_Seconds - state.rotationStart) * 20.0f;
    state.angles[0] = a;
    state.angles[1] = a + kHalfPi;
    state.angles[2] = a + kPi;
  }
  if (state.physicsOn && now - state.lastStep >= PHYSICS_STEP_MS) {
    state.lastStep = now;
    ++state.stepCount;
    for (PHYSICS_Letter& l : state.letters) PHYSICS_Step(&l, l.gravity);
    for (PHYSICS_Letter& l : state.letters) UpdatePlanes(l.letter);
  }
  TurnLetters();
  const float s = GUIO_Seconds;
  const Vector light = {std::sin(s), std::sin(s), std::cos(s)};
  for (uint32_t i : kDrawOrder) {
    PHYSICS_Letter& l = state.letters[i];
    Matrix inverse;
    MatrixInverse(&inverse, l.rotation);
    TransformPoint(&RENDER_LightDir, light, inverse);
    VectorNormalize(&RENDER_LightDir);
    DrawLetter(l);
  }
}

void PHYSICS_OnOff(float) { state.physicsOn = !state.physicsOn; }

void PHYSICS_Rotate(float) {
  state.rotationOn = !state.rotationOn;
  state.rotationStart = GUIO_Seconds;
}

void PHYSICS_PosUp(uint32_t letter, float p) {
  if (letter < PHYSICS_LETTERS) state.letters[letter].offset = {kSlide * p, kSlide * p, kLift[letter] * p};
}

void PHYSICS_PosDown(uint32_t letter, float p) { PHYSICS_PosUp(letter, 1.0f - p); }

void PHYSICS_PosSet(uint32_t letter, float p) {
  if (letter < PHYSICS_LETTERS)
    state.letters[letter].offset = {kSlide, kSlide + kSway * std::sin(kOscillation * p), kLift[letter]};
}

PHYSICS_State* PHYSICS_GetState() { return initialised ? &state : nullptr; }
