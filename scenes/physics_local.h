// PHYSICS internals that the tests and benchmarks reach: the letters, the
// scene's state and one step of a letter.
#pragma once
#include "scenes/physics.h"
#include "scenes/soft_body.h"

class T3DScene;
struct T3DObject;
struct TImage;
struct View3D;

// One letter with its box, frame and offset.
struct PHYSICS_Letter {
  T3DObject* letter;
  T3DObject* box;
  SOFTBODY_Body body;
  SOFTBODY_CollisionTriangle walls[PHYSICS_BOX_FACES];
  Vector down;            // (0, 0, -1)
  Vector gravity;         // down in the letter's turning frame
  Matrix rotation;        // R(L)
  Matrix world;           // static matrix of the box x R(L)
  Vector offset;          // set by the position functions
};

// Everything the scene holds between Init and Close.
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
  TImage* background;     // "fons\fons2.jpg"
  View3D* view3d;
  bool initialised;       // Init succeeded and Close has not run since
};

// One step of a letter under gravity direction g: walls, integration, springs,
// and the positions copied into the letter's mesh.
void PHYSICS_Step(PHYSICS_Letter* letter, const Vector& g);

// The scene's state (null before Init).
PHYSICS_State* PHYSICS_GetState();
