// LLETRES internals that the tests and benchmarks reach: the scene's state,
// the smoke and light passes, the rays and the letter passes.
#pragma once
#include "scenes/lletres.h"
#include "scene3d/types.h"

struct TImage;
struct T3DObject;
class T3DScene;

// The scene's state, one instance. The frame geometry is the current view's at
// LLETRES_Init; the byte buffers and the row offsets are sized by it.
struct LLETRES_State {
  TImage* background;     // 32-bit, frame-sized
  TImage* mask;           // 8-bit densities, frame-sized
  TImage* smoke;          // 8-bit densities, `smokeSide` square (128 x 128 on a 400 x 300 frame)
  uint8_t* density;       // smoke seen through the letters, one byte per frame pixel (rows of `pitch`)
  uint8_t* glow;          // light per frame pixel, rows of `pitch`
  int32_t* rowOffsets;    // row r -> r x pitch, `height` entries
  int32_t width, height, pitch;
  int32_t bandStart, bandEnd;  // rows [start, end) that receive smoke and light
  int32_t lightLevel;     // base brightness of every ray
  float wobble;           // extra turn of the 3D letters
  float xOffset, zOffset; // shift of the 3D letters
  T3DScene* scene;        // "eng\eng.t3d"
  T3DObject* letters;     // its object 0, baked
  bool frameWarned;       // the frame-size warning has been logged
  int32_t gatherSteps = 255;  // 1 + the largest density the loaded pictures can give
  float scale = 1.0f;         // the frame's scale at Init (scale rule)
  int32_t smokeSide = 128;    // the smoke tile's side in pixels
};

// Smoke through the mask into the density buffer, for the band's rows; the
// smoke scrolls one row per 1/256 of f.
void LLETRES_Smoke(float f);
// Rays from the light at (cx, cy) to every border pixel of the band, then the
// glow blended over the background into the frame. A light outside the frame is
// moved to its nearest pixel.
void LLETRES_Light(int32_t cx, int32_t cy);
// One ray: a 16.16 walk of n steps from (x0, y0) towards (x1, y1) gathering
// smoke into the glow buffer. Steps outside the frame are skipped.
void LLETRES_Ray(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same ray step by step without shortcuts: the reference the tests compare with.
void LLETRES_RayPlain(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// LLETRES_Light with every ray walked plainly in its order and the plain
// blend (over a frame whose pitch is its width): the reference for the tests.
void LLETRES_LightPlain(int32_t cx, int32_t cy);
// The three letter passes at a = f, deferred and flushed farthest first.
void LLETRES_DrawLetters(float a);
// Object-to-camera matrix of letter pass 0, 1 or 2 at a (camera looking down from (0, 500, 0)).
void LLETRES_PassMatrix(int32_t pass, float a, Matrix* out);

// The scene's state (tests and benchmarks read and prepare it).
LLETRES_State* LLETRES_GetState();
