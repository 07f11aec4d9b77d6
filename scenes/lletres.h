// The letters scene: the production's name in two layers. In 2D, smoke drawn
// through a letters mask is lit by a swinging point light whose rays brighten
// a background picture inside a band of rows that can open from the middle;
// black bars can frame the band. In 3D, a letters mesh spins three times over
// it, one copy opaque and two half transparent, drawn farthest first through
// the z-order buffer. Ten public functions for the script.
// Depends on: image, scene3d (T3D scene, matrices), render (renderer, clipper,
// z-order buffer), scenes (frame pictures, glow blend), guio (registry),
// video (view, fill), runtime (log, memory).
#pragma once
#include <cstdint>

#include "scene3d/types.h"

struct TImage;
struct T3DObject;
class T3DScene;

// Side of the square smoke texture, in pixels.
constexpr int32_t LLETRES_SMOKE_SIZE = 128;

// The scene's state, one instance. The frame geometry is the current view's at
// LLETRES_Init; the byte buffers and the row offsets are sized by it.
struct LLETRES_State {
  TImage* background;     // 32-bit, frame-sized
  TImage* mask;           // 8-bit densities, frame-sized
  TImage* smoke;          // 8-bit densities, 128 x 128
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
};

// Loads the background, the letters mask, the smoke and the letters mesh and
// makes the buffers for the current view. False, with everything it took
// released, when one of them fails. Called once by the production main.
bool LLETRES_Init();
// Frees what LLETRES_Init took. Called once at teardown.
void LLETRES_Close();
// Registers the ten public functions "dunorLLETRES_Scene1" ... "dunorLLETRES_Layer9".
void LLETRES_Register();

// The public functions (f: elapsed fraction of the timeline entry).
void LLETRES_Scene1(float f);  // smoke and light for this frame
void LLETRES_Action1(float f); // band rows 50 .. height - 51, light level 0
void LLETRES_Layer1(float f);  // the band opens from the middle, the light level falls
void LLETRES_Layer2(float f);  // black bars above and below the band, black outer columns
void LLETRES_Layer3(float f);  // light level rises with f
void LLETRES_Layer4(float f);  // wobble of the 3D letters
void LLETRES_Layer5(float f);  // 3D letters swinging sideways
void LLETRES_Layer6(float f);  // 3D letters in place
void LLETRES_Layer7(float f);  // 3D letters moving away with f
void LLETRES_Layer9(float f);  // light level pulsing with f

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
// The three letter passes at a = f, deferred and flushed farthest first.
void LLETRES_DrawLetters(float a);
// Object-to-camera matrix of letter pass 0, 1 or 2 at a (camera looking down from (0, 500, 0)).
void LLETRES_PassMatrix(int32_t pass, float a, Matrix* out);

// The scene's state (tests and benchmarks read and prepare it).
LLETRES_State* LLETRES_GetState();
