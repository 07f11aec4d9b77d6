// The scale rule.
#include "scenes/frame_scale.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>

float SCALE_FactorOf(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 1.0f;
  // Compared in integers first, so that the limiting side gives an exact quotient.
  if (int64_t{width} * SCALE_BASE_HEIGHT <= int64_t{height} * SCALE_BASE_WIDTH)
    return static_cast<float>(width) / static_cast<float>(SCALE_BASE_WIDTH);
  return static_cast<float>(height) / static_cast<float>(SCALE_BASE_HEIGHT);
}

float SCALE_Factor() { return SCALE_FactorOf(GBL_Width, GBL_Height); }

int32_t SCALE_Size(int32_t n, float s) {
  if (s == 1.0f || n == 0) return n;
  auto scaled = static_cast<int32_t>(std::lround(static_cast<double>(n) * s));
  if (scaled == 0) return n > 0 ? 1 : -1;
  return scaled;
}

float SCALE_FieldOfView(float fov, int32_t width, int32_t height) {
  float s = SCALE_FactorOf(width, height);
  double composed = static_cast<double>(SCALE_BASE_WIDTH) * s;  // the composition's width in pixels
  if (width <= 0 || static_cast<double>(width) == composed) return fov;
  // The engine's half angle in radians uses the production's pi (3.141621).
  constexpr double kHalfDegree = 0.008726725;
  double half = std::atan(std::tan(fov * kHalfDegree) * static_cast<double>(width) / composed);
  return static_cast<float>(std::clamp(half / kHalfDegree, 1.0, 179.0));
}
