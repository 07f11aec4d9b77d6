// Soft bodies: every particle of a body is joined by a spring to every other
// one; a step deflects the particles off walls of collision triangles,
// integrates them through a work queue and measures the springs again. The
// physics scene makes one body per letter.
// Depends on: scene3d (types, matrix), runtime (log, mem).
#pragma once
#include <cstdint>

#include "scene3d/types.h"

constexpr float PHYSICS_SPRING = 0.6f;
constexpr float PHYSICS_TIME_STEP = 0.4f;
constexpr float PHYSICS_FULL_TURN = 6.283153f;      // angle sum of a point inside a triangle
constexpr float PHYSICS_ANGLE_TOLERANCE = 0.001f;
constexpr float PHYSICS_CONTAIN_SLACK = 0.01f;      // depth behind a wall that counts as escaped
constexpr uint32_t PHYSICS_QUEUE_SIZE = 2000;       // work queue of one integration
constexpr uint32_t PHYSICS_QUEUE_LIMIT = 1999;      // particles integrated per step at most
constexpr uint32_t PHYSICS_MAX_LETTER_VERTICES = 4095;  // springs of a letter fit in memory
constexpr float PHYSICS_STIFFEST = 1.728f;          // see PHYSICS_SpringFactor

// One vertex of a letter.
struct SOFTBODY_Particle {
  Vector position;
  Vector previous;        // position at the start of the current step
  Vector displacement;    // movement of the last integration
  Vector acceleration;    // gravity of this step, possibly deflected by a wall
  Vector accelerationCopy;
  Vector velocity;
  Vector springSum;       // sum of the spring vectors towards every other particle
  int32_t visited;        // integrated in the current step
  int32_t neighbourCount; // every other particle of the letter: count - 1
  int32_t fixed;          // neither moved nor queued (never set by the scene)
  int32_t pending;        // 1 after the spring update, 0 once integrated
};

// A wall: corners, unit normal (p1 - p0) x (p2 - p0) pointing into the box, centroid.
struct SOFTBODY_CollisionTriangle {
  Vector p0, p1, p2;
  Vector normal;
  Vector centroid;
};

// The particles of one letter and the rest lengths of its springs: one per
// pair i < j, row by row (pair (i, j) at i·count - i·(i+1)/2 + j - i - 1).
struct SOFTBODY_Body {
  SOFTBODY_Particle* particles;
  uint32_t count;
  float* restLengths;
  float springFactor;     // PHYSICS_SPRING, lowered for large letters (see PHYSICS_SpringFactor)
  float* scratch;         // 9 x count floats: positions, sums and one row of springs, by component
};

// The spring factor of a letter of `count` particles: PHYSICS_SPRING for
// letters of up to 36 particles (the production's letters), else lowered so
// that factor x count x time step² / 2 stays at PHYSICS_STIFFEST. That product
// is how much of a stretch shared by all springs at once (the letter's stiffest
// motion) one step pulls back: the explicit step alone stays bounded below 4,
// and with the walls' kicks a letter stays sound at 1.7 (a ball of 120
// particles tumbling in its box for 1500 steps, and the production's letters
// for 4000, tests/scenes); at the plain factor a large letter overshoots at
// every contact until it flies apart.
float PHYSICS_SpringFactor(uint32_t count);
// Makes the particles of `count` vertices with their springs at rest. False
// (error logged) when memory runs out or count exceeds the limit.
bool PHYSICS_BuildBody(SOFTBODY_Body* body, const Vector* vertices, uint32_t count);
// Gives back a body's particles and rest lengths.
void PHYSICS_FreeBody(SOFTBODY_Body* body);
// Spring vectors of every particle (and first the rest lengths when asked);
// marks every particle pending and not visited. Each pair is worked once, a
// row of springs at a time over arrays of one component each.
void PHYSICS_UpdateSprings(SOFTBODY_Body* body, bool withRestLengths);
// The same, pair by pair straight on the particles: the reference that the
// tests hold PHYSICS_UpdateSprings to, bit for bit.
void PHYSICS_UpdateSpringsPlain(SOFTBODY_Body* body, bool withRestLengths);
// One integration of every particle (at most PHYSICS_QUEUE_LIMIT) through the work queue.
void PHYSICS_Integrate(SOFTBODY_Body* body);
// Deflects a particle that crossed one of the walls during its last move
// (within `reach` of the wall's plane, through the triangle).
void PHYSICS_Collide(SOFTBODY_Particle* particle, const SOFTBODY_CollisionTriangle* walls, uint32_t count, float reach);
// Puts a particle that the walls missed (more than PHYSICS_CONTAIN_SLACK
// behind a wall's plane: it passed an edge or moved farther than the reach)
// back onto the plane, and takes away its velocity out of the box.
void PHYSICS_Contain(SOFTBODY_Particle* particle, const SOFTBODY_CollisionTriangle* walls, uint32_t count);
// A wall from three corners: normal and centroid.
SOFTBODY_CollisionTriangle PHYSICS_Wall(const Vector& p0, const Vector& p1, const Vector& p2);
// True when the angle sum seen from h over the corners is a full turn (h in the triangle).
bool PHYSICS_Inside(const Vector& h, const Vector& p0, const Vector& p1, const Vector& p2);
