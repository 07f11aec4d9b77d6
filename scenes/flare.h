// Bezier flare scene: a 5 × 4 Bezier surface whose inner control points swing
// on sines is tessellated into 20 × 20 points every frame; each point is seen by
// a camera that backs away from the surface and rolls once, and a flare sprite
// sized by its distance is added onto the current view at its position.
// Depends on: render (Bezier, 3D view), scene3d (camera matrix), image, guio,
// video (view), runtime (log, memory).
#pragma once
#include <cstdint>

constexpr int32_t FLARE_GRID_SIDE = 20;       // tessellated points per row and per column
constexpr uint32_t FLARE_TEXTURE_SIDE = 64;   // texels per row and rows of the flare used
constexpr int32_t FLARE_MIN_SIZE = 3;         // sprite sizes in pixels, far to near
constexpr int32_t FLARE_MAX_SIZE = 200;

// Loads "bezier\flare1.tga", builds the curves and the surface and takes the
// point grid. False (with what was taken released) when the picture cannot be
// loaded or is smaller than 64 × 64, or memory runs out. Production main, at load.
bool FLARE_Init();
// Frees the picture, the point grid, the curves, the surface and the Bezier
// work arrays. Production main, at teardown.
void FLARE_Close();
// Registers "dunorBEZIER_Scene1". Production main, with the other scenes.
void FLARE_Register();

// "dunorBEZIER_Scene1": moves the six inner control points for fraction f,
// places the camera, makes the engine's main 3D view current, tessellates the
// surface and adds a flare at every point that projects into the frame.
void FLARE_Scene1(float f);
