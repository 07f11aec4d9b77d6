// PHYSICS: the five letters of the production's name as soft bodies, each in
// a translucent box over a background picture. Every vertex of a letter is a
// particle joined by a spring to every other vertex of the letter, pulled by
// gravity and kept inside the box's walls (shrunk to 0.85). The boxes turn,
// which turns gravity inside them, and slide along fixed paths; the script
// drives it all through eighteen public functions.
// Depends on: scene3d (t3d, matrix, geometry), render (view3d, zview,
// clipper, render), image, video (view, misc), guio (registry, seconds),
// platform/clock.h (tick count), runtime (log, mem).
#pragma once
#include <cstdint>

#include "scene3d/types.h"

class T3DScene;
struct T3DObject;

constexpr float PHYSICS_GRAVITY = 9.8f;
constexpr float PHYSICS_SPRING = 0.6f;
constexpr float PHYSICS_TIME_STEP = 0.4f;
constexpr float PHYSICS_REACH = 5.0f;               // collision reach from a wall's plane
constexpr uint32_t PHYSICS_STEP_MS = 25;            // at most one step per 25 ms
constexpr float PHYSICS_BOX_SCALE = 0.85f;          // the walls of the collision box
constexpr float PHYSICS_FULL_TURN = 6.283153f;      // angle sum of a point inside a triangle
constexpr float PHYSICS_ANGLE_TOLERANCE = 0.001f;
constexpr float PHYSICS_CONTAIN_SLACK = 0.01f;      // depth behind a wall that counts as escaped
constexpr uint32_t PHYSICS_QUEUE_SIZE = 2000;       // work queue of one integration
constexpr uint32_t PHYSICS_QUEUE_LIMIT = 1999;      // particles integrated per step at most
constexpr uint32_t PHYSICS_BOX_FACES = 12;          // faces of a box (walls tested)
constexpr uint32_t PHYSICS_MAX_BOX_VERTICES = 50;   // fixed copies of a box
constexpr uint32_t PHYSICS_MAX_LETTER_VERTICES = 4095;  // springs of a letter fit in memory
constexpr uint32_t PHYSICS_LETTERS = 5;             // D, U, N, O, R
constexpr float PHYSICS_STIFFEST = 0.75f;           // see PHYSICS_SpringFactor

// One vertex of a letter.
struct Particle {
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
struct CollisionTriangle {
  Vector p0, p1, p2;
  Vector normal;
  Vector centroid;
};

// The particles of one letter and the rest lengths of its springs: one per
// pair i < j, row by row (pair (i, j) at i·count - i·(i+1)/2 + j - i - 1).
struct PHYSICS_Body {
  Particle* particles;
  uint32_t count;
  float* restLengths;
  float springFactor;     // PHYSICS_SPRING, lowered for large letters (see PHYSICS_SpringFactor)
  float* scratch;         // 9 x count floats: positions, sums and one row of springs, by component
};

// One letter with its box, frame and offset.
struct PHYSICS_Letter {
  T3DObject* letter;
  T3DObject* box;
  PHYSICS_Body body;
  CollisionTriangle walls[PHYSICS_BOX_FACES];
  Vector down;            // (0, 0, -1)
  Vector gravity;         // down in the letter's turning frame
  Matrix rotation;        // R(L)
  Matrix world;           // static matrix of the box x R(L)
  Vector offset;          // set by the position functions
};

// The scene's state, for the tests.
struct PHYSICS_State {
  PHYSICS_Letter letters[PHYSICS_LETTERS];  // D, U, N, O, R
  bool physicsOn, rotationOn;
  float rotationStart;    // sequencer seconds
  float angles[3];        // a, b, g of the last frame with rotation on
  uint32_t lastStep;      // tick count of the last step
  uint32_t stepCount;     // steps taken since Init
  bool started;           // the first frame has been drawn
  Matrix view;
  T3DScene* scene;
};

// Loads "cubs\dun.t3d" and "fons\fons2.jpg", creates the View3D, builds the
// particles of the letters and the walls of the boxes. False (one error,
// everything taken released) when a file, an object, camera 0 or the view is
// missing, when a box is not 12 faces on at most 50 vertices, or when a letter
// has more than PHYSICS_MAX_LETTER_VERTICES vertices. Called by the
// production main while loading, after the letters scene.
bool PHYSICS_Init();
// Releases the particles, walls, picture, view and scene (the production's
// teardown calls it, so that a clean run leaves nothing allocated).
void PHYSICS_Close();
// Registers the eighteen public functions in their fixed order.
void PHYSICS_Register();

// "dunorPHYSICS_MakeScene": one frame of the scene (a physics step when due).
void PHYSICS_MakeScene(float p);
// "dunorPHYSICS_ON_OFF": toggles the physics.
void PHYSICS_OnOff(float p);
// "dunorPHYSICS_ROTATE": toggles the turning of the boxes from the sequencer's current time.
void PHYSICS_Rotate(float p);
// Box offset of letter 0..4: PosUp (750p, 750p, k·p), PosDown the same with
// 1 - p, PosSet (750, 750 + 50·sin(25.132969·p), k), k = -520, -260, 0, 260, 520.
void PHYSICS_PosUp(uint32_t letter, float p);
void PHYSICS_PosDown(uint32_t letter, float p);
void PHYSICS_PosSet(uint32_t letter, float p);

// The spring factor of a letter of `count` particles: PHYSICS_SPRING for small
// letters (up to 15 particles), else lowered so that factor x count x time
// step² / 2 stays at PHYSICS_STIFFEST. That product is how much of a stretch
// shared by all springs at once (the letter's stiffest motion) one step pulls
// back; above 1 the explicit step overshoots, and with many particles it
// gains energy at every contact with a wall until the letter flies apart.
float PHYSICS_SpringFactor(uint32_t count);
// Makes the particles of `count` vertices with their springs at rest. False
// (error logged) when memory runs out or count exceeds the limit.
bool PHYSICS_BuildBody(PHYSICS_Body* body, const Vector* vertices, uint32_t count);
// Gives back a body's particles and rest lengths.
void PHYSICS_FreeBody(PHYSICS_Body* body);
// Spring vectors of every particle (and first the rest lengths when asked);
// marks every particle pending and not visited. Each pair is worked once, a
// row of springs at a time over arrays of one component each.
void PHYSICS_UpdateSprings(PHYSICS_Body* body, bool withRestLengths);
// The same, pair by pair straight on the particles: the reference that the
// tests hold PHYSICS_UpdateSprings to, bit for bit.
void PHYSICS_UpdateSpringsPlain(PHYSICS_Body* body, bool withRestLengths);
// One integration of every particle (at most PHYSICS_QUEUE_LIMIT) through the work queue.
void PHYSICS_Integrate(PHYSICS_Body* body);
// Deflects a particle that crossed one of the walls during its last move
// (within `reach` of the wall's plane, through the triangle).
void PHYSICS_Collide(Particle* particle, const CollisionTriangle* walls, uint32_t count, float reach);
// Puts a particle that the walls missed (more than PHYSICS_CONTAIN_SLACK
// behind a wall's plane: it passed an edge or moved farther than the reach)
// back onto the plane, and takes away its velocity out of the box.
void PHYSICS_Contain(Particle* particle, const CollisionTriangle* walls, uint32_t count);
// One step of a letter under gravity direction g: walls, integration, springs,
// and the positions copied into the letter's mesh.
void PHYSICS_Step(PHYSICS_Letter* letter, const Vector& g);
// A wall from three corners: normal and centroid.
CollisionTriangle PHYSICS_Wall(const Vector& p0, const Vector& p1, const Vector& p2);
// True when the angle sum seen from h over the corners is a full turn (h in the triangle).
bool PHYSICS_Inside(const Vector& h, const Vector& p0, const Vector& p1, const Vector& p2);

// The scene's state (null before Init), for the tests.
PHYSICS_State* PHYSICS_GetState();
