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

constexpr float PHYSICS_GRAVITY = 9.8f;
constexpr float PHYSICS_REACH = 5.0f;               // collision reach from a wall's plane
constexpr uint32_t PHYSICS_STEP_MS = 25;            // at most one step per 25 ms
constexpr float PHYSICS_BOX_SCALE = 0.85f;          // the walls of the collision box
constexpr uint32_t PHYSICS_BOX_FACES = 12;          // faces of a box (walls tested)
constexpr uint32_t PHYSICS_MAX_BOX_VERTICES = 50;   // fixed copies of a box
constexpr uint32_t PHYSICS_LETTERS = 5;             // D, U, N, O, R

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

// "dunorPHYSICS_MakeScene": one frame of the scene (a physics step when due),
// seen from the scene's camera at the fraction `p` of its track.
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
