// The cubes scene "cubs\dun.t3d" of the production: five boxes "BoxD" ...
// "BoxR" standing side by side in reading order, the five letters "D", "U",
// "N", "O", "R" (extruded DejaVu Sans Bold, centred on their own origin and
// resting inside their boxes), and camera 0, a target camera. Everything is
// keyframed for the closing flight: the letters rise out of their boxes, chase
// each other round the row while the boxes turn and part, and come to rest
// above their boxes; the last frames hold that pose while the camera keeps
// orbiting and draws back from the word.
// The world is z-up: the boxes' own frames only turn about z, so that the
// soft-body letters of the PHYSICS scene fall along -z in each box's frame.
// Camera 1 is the PHYSICS scene's: from camera 0's stored pose it orbits
// slowly round the boxes' place in that scene over the frames of the file.
// Camera 0's stored pose looks along +x+y, so that the PHYSICS scene's box
// offset (750, 750, k) takes a box straight away from it and up or down by k:
// the five boxes then stand in a rising line in reading order. The light point
// of the FINAL scene (500, 5000, 500) lies behind the row, with the low sun of
// the background picture: the letters show as dark shapes with lit edges.
// Box faces are wound with their normals pointing into the box (the walls the
// letters collide with, and the drawing order far walls, letter, near walls);
// letter faces point outward.
// Depends on: tools/t3d_writer, tools/glyph_mesh.
#pragma once
#include <string>

#include "tools/t3d_writer/t3d_writer.h"

// Layout of the static pose, shared with the tests.
constexpr float CUBES_BOX_SIDE = 160.0f;      // edge of a box
constexpr float CUBES_BOX_PITCH = 200.0f;     // centre to centre along the row
constexpr float CUBES_LETTER_EM = 110.0f;     // em size of the letters
constexpr float CUBES_ROW_AZIMUTH = 225.0f;   // degrees: where the camera stands, seen from the row
constexpr int32_t CUBES_FRAMES = 600;         // frames 0..599 at 25 per second
constexpr int32_t CUBES_CUT_FRAME = 300;      // the camera cuts to another angle: a bar line (30 frames a bar)
constexpr int32_t CUBES_HOLD_FROM = 520;      // the objects' last keys: their pose held to the end
constexpr size_t CUBES_MAX_LETTER_VERTICES = 36;  // a soft letter keeps the full spring factor

// What the scene is made from.
struct CUBES_Params {
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // The letters are soft bodies in the PHYSICS scene, every vertex joined to
  // every other: at most CUBES_MAX_LETTER_VERTICES vertices keep them stiff.
  float toleranceEm = 0.04f;    // curve flattening of the letters
  float maxEdgeEm = 0.0f;       // outline edges as flattened
  float simplifyEm = 0.02f;     // outline points nearly in line dropped: 20 to 36 vertices each
};

// Builds the whole scene; false with `error` set when a letter cannot be built.
bool CUBES_Build(const CUBES_Params& params, T3DW_Scene* scene, std::string* error);
