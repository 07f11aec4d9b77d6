// FLARE internals that the tests and benchmarks reach: the sprite, the
// projection, the texel sum and what the scene holds.
#pragma once
#include "scenes/flare.h"
#include "render/bezier.h"
#include "scene3d/types.h"

struct TImage;

// Adds the flare, scaled to size × size pixels, centred at (sx, sy), channel
// by channel with saturation; the pixels' fourth byte becomes the texel's.
// Clipped to the current view on every side; a size below 1 draws nothing.
void FLARE_Sprite(int32_t sx, int32_t sy, int32_t size);

// Projects p with view matrix v and the current 3D view: true with the screen
// position and sprite size when p lies in front of the camera (zc > 0) and
// strictly inside the current view (0 < sx < width, 0 < sy < height).
bool FLARE_Project(const Matrix* v, const BezierPoint* p, int32_t* sx, int32_t* sy, int32_t* size);
// One pixel with a texel added: blue, green and red each limited to 255, the
// fourth byte the texel's.
uint32_t FLARE_AddTexel(uint32_t pixel, uint32_t texel);

// What the scene holds, for tests: the picture, the surface, the point grid
// (FLARE_GRID_SIDE² points, row-major) and the last view matrix.
struct FLARE_State {
  const TImage* flare;
  const BezierSurface* surface;
  const BezierPoint* grid;
  const Matrix* view;
};
FLARE_State FLARE_GetState();
