// The light rays: the fast walk (fans cast whole, pixels left to the next ray,
// the gathering cut short) gives the same glow bytes as the plain walk in the
// plain order, at every scale, for lights inside and outside the band.
#include "scenes/light_rays.h"
#include "runtime/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A field of width × height (rows `pitch` apart) with patchy densities below
// `maxDensity` and a glow that holds noise from an earlier frame.
struct TestField {
  int32_t width, height, pitch;
  std::vector<uint8_t> density, glow;
  std::vector<int32_t> rows;
  TestField(int32_t w, int32_t h, int32_t maxDensity, uint32_t seed)
      : width(w), height(h), pitch(w + 3), density(static_cast<size_t>(pitch) * h), glow(density.size()),
        rows(static_cast<size_t>(h)) {
    uint32_t state = seed;
    auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    for (size_t i = 0; i < density.size(); ++i) {
      // Blobs of smoke: dense where a coarse hash says so, clear elsewhere.
      size_t x = i % static_cast<size_t>(pitch), y = i / static_cast<size_t>(pitch);
      uint32_t cell = static_cast<uint32_t>((x / 7) * 131 + (y / 5) * 977) * 2654435761u;
      density[i] = (cell >> 29) < 3 ? static_cast<uint8_t>(next() % static_cast<uint32_t>(maxDensity + 1)) : 0;
      glow[i] = static_cast<uint8_t>(next());
    }
    for (int32_t r = 0; r < h; ++r) rows[static_cast<size_t>(r)] = r * pitch;
  }
  RAYS_Field Field() { return {density.data(), glow.data(), rows.data(), width, height, pitch}; }
};

// Lights and bands over frames of several sizes.
struct LightCase {
  int32_t w, h;
  float s;
  int32_t cx, cy, first, last, h0, maxDensity;
};
const LightCase kLightCases[] = {
      {400, 300, 1.0f, 200, 130, 50, 250, 0, 58},     // the production's band, the light in it
      {400, 300, 1.0f, 10, 130, 50, 250, 40, 58},     // the light near the left edge
      {400, 300, 1.0f, 389, 130, 120, 180, 255, 58},  // near the right edge, at full level
      {400, 300, 1.0f, 137, 130, 140, 160, 12, 58},   // a band that has not reached the light
      {400, 300, 1.0f, 200, 130, 131, 133, 7, 200},   // the light just above a thin band
      {400, 300, 1.0f, 0, 0, 0, 300, 3, 58},          // the light in the corner
      {1920, 1080, 3.6f, 960, 468, 180, 900, 0, 58},  // 1080p: the scaled band and light
      {1920, 1080, 3.6f, 301, 468, 180, 900, 99, 58},
      {333, 517, 1.291f, 166, 200, 20, 497, 5, 120},  // a tall odd frame
      {64, 48, 0.16f, 31, 3, 1, 47, 0, 255},          // a frame smaller than the production's
};

}  // namespace

TEST(LightRaysTest, FansGiveThePlainOrdersBytes) {
  for (const LightCase& c : kLightCases) {
    TestField fast(c.w, c.h, c.maxDensity, 7u + static_cast<uint32_t>(c.cx)), plain = fast;
    RAYS_Source light{c.cx, c.cy, c.h0, RAYS_InvScale(c.s), c.maxDensity};
    RAYS_Light(fast.Field(), light, c.first, c.last);
    RAYS_LightPlain(plain.Field(), light, c.first, c.last);
    ASSERT_EQ(fast.glow, plain.glow) << c.w << "x" << c.h << " light " << c.cx << "," << c.cy;
  }
}

TEST(LightRaysTest, SharedWalkGivesTheSameBytesOnAnyNumberOfThreads) {
  // Besides the table: a light outside the band, a band of one row, the
  // light outside the frame (the walk one ray at a time, clipped).
  std::vector<LightCase> cases(std::begin(kLightCases), std::end(kLightCases));
  cases.push_back({400, 300, 1.0f, 200, 20, 50, 250, 0, 58});
  cases.push_back({400, 300, 1.0f, 200, 280, 100, 101, 30, 58});
  cases.push_back({400, 300, 1.0f, 450, -30, 50, 250, 0, 58});
  cases.push_back({3840, 2160, 7.2f, 1920, 936, 360, 1800, 0, 254});
  for (int32_t threads : {2, 3, 8, 13}) {
    PARALLEL_SetThreads(threads);
    for (const LightCase& c : cases) {
      TestField shared(c.w, c.h, c.maxDensity, 11u + static_cast<uint32_t>(c.cy)), one = shared;
      RAYS_Source light{c.cx, c.cy, c.h0, RAYS_InvScale(c.s), c.maxDensity};
      RAYS_LightShared(shared.Field(), light, c.first, c.last);
      RAYS_Light(one.Field(), light, c.first, c.last);
      ASSERT_EQ(shared.glow, one.glow) << threads << " threads, " << c.w << "x" << c.h << " light " << c.cx
                                       << "," << c.cy << " band " << c.first << "-" << c.last;
    }
  }
  PARALLEL_SetThreads(1);
}

TEST(LightRaysTest, SingleRaysMatchThePlainWalkAnywhere) {
  TestField fast(120, 90, 80, 3u), plain = fast;
  RAYS_Source light{0, 0, 17, RAYS_InvScale(1.0f), 80};
  const int32_t ends[][4] = {{60, 45, 0, 0},     {60, 45, 119, 89}, {-50, 20, 170, 70}, {10, 300, 100, -200},
                             {119, 0, 0, 89},    {5, 5, 5, 5},      {-9, -9, -1, -1},   {200, 45, -80, 45},
                             {60, -1000, 61, 1000}};
  for (float s : {1.0f, 2.5f, 0.4f}) {
    light.invScale = RAYS_InvScale(s);
    for (const auto& e : ends) {
      RAYS_Cast(fast.Field(), light, e[0], e[1], e[2], e[3]);
      RAYS_CastPlain(plain.Field(), light, e[0], e[1], e[2], e[3]);
      ASSERT_EQ(fast.glow, plain.glow) << e[0] << "," << e[1] << " -> " << e[2] << "," << e[3] << " s " << s;
    }
  }
}

TEST(LightRaysTest, ScaleOneIsTheProductionsWalk) {
  // At s = 1 a step gains (d - i) >> 2 while d > i: along a row of density 40
  // from the light, h grows by 10, 9, 9, 9, 9, 8, ... and glow = min(40 + h, 255).
  TestField f(16, 1, 0, 1u);
  std::fill(f.density.begin(), f.density.end(), uint8_t{40});
  RAYS_Source light{0, 0, 5, RAYS_InvScale(1.0f), 40};
  RAYS_CastPlain(f.Field(), light, 0, 0, 15, 0);
  int32_t h = 5;
  for (int32_t i = 0; i < 15; ++i) {
    if (40 - i > 0) h += (40 - i) >> 2;
    EXPECT_EQ(f.glow[static_cast<size_t>(i)], std::min(40 + h, 255)) << i;
  }
  // At s = 2 the same smoke over twice the steps gathers about as much.
  TestField wide(32, 1, 0, 1u);
  std::fill(wide.density.begin(), wide.density.end(), uint8_t{40});
  light.invScale = RAYS_InvScale(2.0f);
  RAYS_CastPlain(wide.Field(), light, 0, 0, 31, 0);
  EXPECT_NEAR(wide.glow[29], f.glow[14], 3);
}

TEST(LightRaysTest, NoSeamDownTheLightsColumn) {
  // Smoke that varies slowly across the frame: below the light, the mean glow
  // of a column steps across the light's column no more than across its
  // neighbours (the rays to the left once left the column at their first
  // step, those to the right stayed in it: a hard edge).
  struct Case {
    int32_t w, h;
    float s;
    int32_t cx, cy, first, last;
  } const cases[] = {{400, 300, 1.0f, 200, 130, 50, 250}, {400, 300, 1.0f, 151, 100, 40, 260},
                     {1920, 1080, 3.6f, 960, 468, 180, 900}};
  for (const Case& c : cases) {
    TestField f(c.w, c.h, 0, 1u);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < f.pitch; ++x)
        f.density[static_cast<size_t>(y * f.pitch + x)] = static_cast<uint8_t>(
            30 + 25 * std::sin(x / (9.0 * c.s)) * std::cos(y / (7.0 * c.s)) + 3 * std::sin(x * 0.37 + y * 0.11));
    RAYS_Source light{c.cx, c.cy, 0, RAYS_InvScale(c.s), 58};
    RAYS_Light(f.Field(), light, c.first, c.last);
    auto mean = [&](int32_t x) {
      double sum = 0;
      for (int32_t y = c.cy + 1; y < c.last; ++y) sum += f.glow[static_cast<size_t>(y * f.pitch + x)];
      return sum / (c.last - c.cy - 1);
    };
    double seam = std::max(std::fabs(mean(c.cx) - mean(c.cx - 1)), std::fabs(mean(c.cx + 1) - mean(c.cx)));
    double around = 0;
    for (int32_t x = c.cx - 8; x < c.cx + 8; ++x)
      if (x < c.cx - 1 || x > c.cx) around = std::max(around, std::fabs(mean(x + 1) - mean(x)));
    EXPECT_LE(seam, around + 1.0) << c.w << "x" << c.h << " light " << c.cx << "," << c.cy;
  }
}
