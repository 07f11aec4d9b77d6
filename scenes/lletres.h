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

// Side of the square smoke texture, in pixels.
constexpr int32_t LLETRES_SMOKE_SIZE = 128;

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
