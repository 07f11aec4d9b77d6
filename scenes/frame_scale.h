// The scale rule for frames of other sizes than 400 × 300: the production is
// composed for a 400 × 300 frame, and on any other frame every size given in
// pixels is multiplied by s = min(width / 400, height / 300), so the 400 × 300
// composition fills the frame's middle (a wider frame shows more at the sides,
// a taller one more above and below). At 400 × 300, s is exactly 1 and every
// helper gives back the very numbers it is given.
// Depends on: video (the current view's size).
#pragma once
#include <cstdint>

constexpr int32_t SCALE_BASE_WIDTH = 400;
constexpr int32_t SCALE_BASE_HEIGHT = 300;

// s for a frame of width × height; exactly 1.0f at 400 × 300 (and at any
// frame whose limiting side matches it), 1.0f for an empty frame.
float SCALE_FactorOf(int32_t width, int32_t height);
// s for the current view (GBL_Width × GBL_Height). Scenes call it per frame.
float SCALE_Factor();
// A length of n pixels at 400 × 300 on a frame of scale s: n when s is 1,
// else n × s rounded to the nearest integer and never 0 when n is not.
int32_t SCALE_Size(int32_t n, float s);
// A field of view (degrees, across the frame) that shows the 400 × 300
// composition at scale s in the middle of a width-wide frame: `fov` itself when
// width is 400 × s, wider when the frame is wider than 4:3 (same height seen,
// more at the sides), narrower when it is taller.
float SCALE_FieldOfView(float fov, int32_t width, int32_t height);
