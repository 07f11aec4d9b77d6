// Soft bodies. The step is the classic one: walls deflect the last move, the
// particles are integrated through the work queue, the springs are measured
// again. Three things keep a body sound whatever its data: the spring factor
// shrinks for bodies of many particles (the explicit step would otherwise
// overshoot), a particle that the walls let through (past an edge, or from
// farther than their reach) is put back on the wall, and no division by a zero
// length reaches a position.
#include "scenes/soft_body.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kHalfStepSquared = PHYSICS_TIME_STEP * PHYSICS_TIME_STEP / 2.0f;  // 0.08
constexpr float kDamping = 1.0f - 0.01f * PHYSICS_TIME_STEP;                    // 0.996

// The solver's working memory.
struct State {
  SOFTBODY_Particle* queue[PHYSICS_QUEUE_SIZE];  // particles of one integration, in visiting order
};
State g;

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

}  // namespace

float PHYSICS_SpringFactor(uint32_t count) {
  if (count == 0) return PHYSICS_SPRING;
  return std::min(PHYSICS_SPRING, PHYSICS_STIFFEST / (kHalfStepSquared * static_cast<float>(count)));
}

bool PHYSICS_BuildBody(SOFTBODY_Body* body, const Vector* vertices, uint32_t count) {
  *body = SOFTBODY_Body{nullptr, count, nullptr, PHYSICS_SpringFactor(count), nullptr};
  if (count == 0) return true;
  if (count > PHYSICS_MAX_LETTER_VERTICES) {
    LOG_Error("A soft body of %u particles is too large (at most %u)", count, PHYSICS_MAX_LETTER_VERTICES);
    return false;
  }
  size_t pairs = static_cast<size_t>(count) * (count - 1) / 2;
  body->particles = static_cast<SOFTBODY_Particle*>(GetMem(count * static_cast<uint32_t>(sizeof(SOFTBODY_Particle))));
  body->restLengths = pairs ? static_cast<float*>(GetMem(static_cast<uint32_t>(pairs * sizeof(float)))) : nullptr;
  body->scratch = static_cast<float*>(GetMem(9 * count * static_cast<uint32_t>(sizeof(float))));
  if (!body->particles || (pairs && !body->restLengths) || !body->scratch) {
    PHYSICS_FreeBody(body);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SOFTBODY_Particle& p = body->particles[i];
    std::memset(&p, 0, sizeof(p));
    p.position = vertices[i];
    p.neighbourCount = static_cast<int32_t>(count - 1);
  }
  PHYSICS_UpdateSprings(body, true);
  for (uint32_t i = 0; i < count; ++i) body->particles[i].previous = body->particles[i].position;
  return true;
}

void PHYSICS_FreeBody(SOFTBODY_Body* body) {
  if (body->particles) FreeMem(body->particles);
  if (body->restLengths) FreeMem(body->restLengths);
  if (body->scratch) FreeMem(body->scratch);
  *body = SOFTBODY_Body{};
}

void PHYSICS_UpdateSpringsPlain(SOFTBODY_Body* body, bool withRestLengths) {
  const size_t n = body->count;
  SOFTBODY_Particle* p = body->particles;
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

void PHYSICS_UpdateSprings(SOFTBODY_Body* body, bool withRestLengths) {
  const size_t n = body->count;
  SOFTBODY_Particle* p = body->particles;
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

void PHYSICS_Integrate(SOFTBODY_Body* body) {
  const uint32_t n = body->count;
  if (n == 0) return;
  SOFTBODY_Particle* p = body->particles;
  const float k = body->springFactor;
  const uint32_t reachable = std::min(n, PHYSICS_QUEUE_LIMIT);
  uint32_t queued = 1;
  g.queue[0] = &p[0];
  p[0].visited = 1;
  if (p[0].fixed) return;
  for (uint32_t q = 0; q < queued; ++q) {
    SOFTBODY_Particle& P = *g.queue[q];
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
      SOFTBODY_Particle& N = p[j];
      if (&N == &P || N.fixed || N.visited || !N.pending) continue;
      g.queue[queued++] = &N;
      N.visited = 1;
    }
  }
}

SOFTBODY_CollisionTriangle PHYSICS_Wall(const Vector& p0, const Vector& p1, const Vector& p2) {
  SOFTBODY_CollisionTriangle t;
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

void PHYSICS_Collide(SOFTBODY_Particle* particle, const SOFTBODY_CollisionTriangle* walls, uint32_t count, float reach) {
  // The direction of travel changes only when a wall moves the particle.
  Vector travel = Sub(particle->position, particle->previous);
  float distance = Length(travel);
  if (!(distance > 0.0f)) return;  // no direction of travel
  Vector u = Scale(travel, 1.0f / distance);
  for (uint32_t w = 0; w < count; ++w) {
    const SOFTBODY_CollisionTriangle& t = walls[w];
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

void PHYSICS_Contain(SOFTBODY_Particle* particle, const SOFTBODY_CollisionTriangle* walls, uint32_t count) {
  for (uint32_t w = 0; w < count; ++w) {
    const Vector& n = walls[w].normal;
    float depth = Dot(Sub(particle->position, walls[w].centroid), n);
    if (!(depth < -PHYSICS_CONTAIN_SLACK)) continue;
    particle->position = Sub(particle->position, Scale(n, depth));
    float outward = Dot(particle->velocity, n);
    if (outward < 0.0f) particle->velocity = Sub(particle->velocity, Scale(n, outward));
  }
}
