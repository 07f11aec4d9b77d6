// Scan converter: coverage, rounding, winding, z-buffer modes, colour
// arithmetic, the optimised spans against their reference loops, and the
// guard that keeps every write inside the View and the Z view.
#include "render/raster.h"
#include "render/zview.h"
#include "runtime/globals.h"
#include "runtime/simd.h"
#include "tests/render/frame.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0x00102030u;

// Expected coverage of a triangle, computed from the triangle's boundary in
// double precision: rows ceil(ymin) .. ceil(ymax) - 1, and in a row the
// pixels round(left) .. round(right) - 1 (ties to even), where left and right
// are the least and greatest boundary x on that row. Only clockwise triangles
// (on the screen, y downwards) cover anything.
std::vector<uint8_t> ExpectedCoverage(const float (&p)[3][2], int width, int height) {
  std::vector<uint8_t> mask(size_t(width) * height, 0);
  double cross = (p[1][0] - p[0][0]) * double(p[2][1] - p[0][1]) -
                 (p[1][1] - p[0][1]) * double(p[2][0] - p[0][0]);
  if (cross <= 0) return mask;
  double ymin = std::min({p[0][1], p[1][1], p[2][1]});
  double ymax = std::max({p[0][1], p[1][1], p[2][1]});
  for (int y = int(std::ceil(ymin)); y < int(std::ceil(ymax)); ++y) {
    double lo = 1e30, hi = -1e30;
    for (int e = 0; e < 3; ++e) {
      const float* a = p[e];
      const float* b = p[(e + 1) % 3];
      if (a[1] == b[1] || y < std::min(a[1], b[1]) || y > std::max(a[1], b[1])) continue;
      double x = a[0] + (b[0] - a[0]) * (y - double(a[1])) / (double(b[1]) - a[1]);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    for (long x = std::max(std::lrint(lo), 0L); x < std::min(std::lrint(hi), long(width)); ++x)
      if (y >= 0 && y < height) mask[size_t(y) * width + x] = 1;
  }
  return mask;
}

struct CoverageCase {
  const char* name;
  float p[3][2];
};

// Vertices on quarter pixels with power-of-two heights keep every edge step exact.
const CoverageCase kCoverage[] = {
    {"flat top", {{2, 2}, {12, 2}, {7, 10}}},
    {"flat bottom", {{6, 1}, {11, 9}, {1, 9}}},
    {"general", {{3, 1}, {13, 5}, {5, 13}}},
    {"quarter pixels", {{3.25f, 0.5f}, {14.75f, 4.5f}, {1.5f, 12.5f}}},
    {"upper of a pair sharing row 10", {{2, 2}, {12, 10}, {2, 10}}},
    {"lower of a pair sharing row 10", {{2, 10}, {12, 10}, {2, 14}}},
    {"left edge at 2.5 starts at 2", {{2.5f, 0}, {10, 0}, {2.5f, 8}}},
    {"left edge at 3.5 starts at 4", {{3.5f, 0}, {10, 0}, {3.5f, 8}}},
    {"right edge at 9.5 ends before 10", {{2, 0}, {9.5f, 0}, {9.5f, 8}}},
    {"counter-clockwise", {{2, 2}, {7, 10}, {12, 2}}},
    {"ties on both edges, cut at the left", {{-4.5f, 0}, {11.5f, 0}, {-4.5f, 16}}},
    {"cut at the right and the bottom", {{6.5f, 3}, {30, 3}, {6.5f, 35}}},
    {"one row", {{1, 5}, {8, 5}, {14, 5}}},
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class RasterCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

// Draws the case with every entry and both MMX settings; the covered pixels
// are exactly the expected ones.
TEST_P(RasterCoverageTest, AllEntriesCoverExactlyTheExpectedPixels) {
  const CoverageCase& c = GetParam();
  std::vector<uint8_t> want = ExpectedCoverage(c.p, 16, 16);
  for (int entry = 0; entry < 6; ++entry) {
    for (bool mmx : {false, true}) {
      TestFrame frame(16, 16);
      frame.Fill(kBackground);
      GBL_UseMMX = mmx;
      RASTER_ZMode = 3;
      frame.Draw(entry, c.p, 0.5f, 0x00FFFFFFu, 0x00808080u);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(frame.At(x, y) != kBackground, want[y * 16 + x] != 0)
              << c.name << " entry " << entry << " mmx " << mmx << " at " << x << "," << y;
      EXPECT_TRUE(frame.GuardsIntact());
    }
  }
  GBL_UseMMX = false;
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterCoverageTest, ::testing::ValuesIn(kCoverage),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(RasterTest, RowTenBelongsToTheTriangleBelow) {
  const float upper[3][2] = {{2, 2}, {12, 10}, {2, 10}};
  const float lower[3][2] = {{2, 10}, {12, 10}, {2, 14}};
  TestFrame frame(16, 16);
  frame.Fill(0);
  frame.Draw(3, upper, 0, 0x00000001u, 0);
  EXPECT_EQ(frame.At(3, 9), 1u);
  EXPECT_EQ(frame.At(3, 10), 0u);
  frame.Draw(3, lower, 0, 0x00000002u, 0);
  EXPECT_EQ(frame.At(3, 10), 2u);
  EXPECT_EQ(frame.At(2, 2), 0u);  // the top vertex row starts with an empty span
}

TEST(RasterTest, SpanEndsRoundToNearestEven) {
  for (auto [x, first] : {std::pair{2.5f, 2}, {3.5f, 4}, {2.49f, 2}, {2.51f, 3}}) {
    const float p[3][2] = {{x, 0}, {12, 0}, {x, 8}};
    TestFrame frame(16, 16);
    frame.Fill(0);
    frame.Draw(3, p, 0, 7, 0);
    EXPECT_EQ(frame.At(first - 1, 4), 0u) << x;
    EXPECT_EQ(frame.At(first, 4), 7u) << x;
  }
}

TEST(RasterTest, ColourArithmetic) {
  // Alpha: weight 255 does not reach the colour; weight 0 keeps the channel
  // and clears the top byte.
  EXPECT_EQ(RASTER_Blend(0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu), 0x00FEFEFEu);
  EXPECT_EQ(RASTER_Blend(0x00FFFFFFu, 0x00000000u, 0x00FFFFFFu), 0x00010101u);
  EXPECT_EQ(RASTER_Blend(0xAB123456u, 0x00FFFFFFu, 0x00000000u), 0x00123456u);
  // Per channel weights: blue in byte 0, green in byte 1, red in byte 2.
  EXPECT_EQ(RASTER_Blend(0x00000000u, 0x00C8C8C8u, 0x00004080u), 0x00003264u);
  // Rounds towards the frame: d = 100, c = 0, a = 3 gives 100 - 1 = 99.
  EXPECT_EQ(RASTER_Blend(0x00000064u, 0x00000000u, 0x00000003u), 0x00000063u);
  // Average: white over black gives 127; green 1 + green 1 loses its low bit,
  // blue keeps it.
  EXPECT_EQ(RASTER_Average(0x00000000u, 0x00FFFFFFu), 0x007F7F7Fu);
  EXPECT_EQ(RASTER_Average(0x00000101u, 0x00000101u), 0x00000001u);
}

TEST(RasterTest, BlendsReachTheFramePixels) {
  const float p[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  TestFrame frame(16, 16);
  frame.Fill(0xAB000000u);
  frame.Draw(5, p, 0, 0x00FFFFFFu, 0x00FFFFFFu);  // plain alpha
  EXPECT_EQ(frame.At(1, 1), 0x00FEFEFEu);
  frame.Fill(0x00000000u);
  frame.Draw(4, p, 0, 0x00FFFFFFu, 0);  // plain average
  EXPECT_EQ(frame.At(1, 1), 0x007F7F7Fu);
  frame.Fill(0x00000101u);
  frame.Draw(4, p, 0, 0x00000101u, 0);
  EXPECT_EQ(frame.At(2, 1), 0x00000001u);
}

// Average triangle drawn twice with the z-buffer cleared to 0 before.
uint32_t AverageTwice(uint32_t mode) {
  const float p[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  TestFrame frame(16, 16);
  frame.Fill(0);
  RASTER_ZMode = mode;
  frame.Draw(1, p, 0.25f, 0x00FFFFFFu, 0);
  frame.Draw(1, p, 0.25f, 0x00FFFFFFu, 0);
  return frame.At(2, 2);
}

TEST(RasterTest, ZTestIsStrict) {
  EXPECT_EQ(AverageTwice(3), 0x007F7F7Fu);  // the second draw fails on equal w
  EXPECT_EQ(AverageTwice(2), 0x00BEBEBFu);  // write only: averages twice
  EXPECT_EQ(AverageTwice(1), 0x00BEBEBFu);  // test only against a cleared buffer
  EXPECT_EQ(AverageTwice(0), 0u);           // no z mode: nothing is drawn
}

TEST(RasterTest, NearerTrianglesWinAndWriteTheirDepth) {
  const float p[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  TestFrame frame(16, 16);
  frame.Fill(0);
  RASTER_ZMode = 3;
  frame.Draw(0, p, 0.5f, 1, 0);
  frame.Draw(0, p, 0.25f, 2, 0);  // farther: hidden
  EXPECT_EQ(frame.At(3, 3), 1u);
  frame.Draw(0, p, 0.75f, 3, 0);  // nearer: drawn
  EXPECT_EQ(frame.At(3, 3), 3u);
  EXPECT_EQ(frame.Depth(3, 3), 0.75f);
  RASTER_ZMode = 1;  // test only: draws but keeps the depth
  frame.Draw(0, p, 1.0f, 4, 0);
  EXPECT_EQ(frame.At(3, 3), 4u);
  EXPECT_EQ(frame.Depth(3, 3), 0.75f);
}

TEST(RasterTest, DepthFollowsThePlaneAcrossTheTriangle) {
  // w = 0.0625 x + 0.125 y + 0.5 at the vertices; stored w at pixel (x, y) is
  // the plane's value at that integer position.
  ZTriangle t{{{0, 0, 0.5f}, {16, 0, 1.5f}, {0, 16, 2.5f}}, 9};
  TestFrame frame(16, 16);
  frame.Fill(0);
  RASTER_ZMode = 2;
  RASTER_ZSolidTri(&t);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x + y < 16; ++x)
      EXPECT_NEAR(frame.Depth(x, y), 0.0625f * x + 0.125f * y + 0.5f, 1e-5f) << x << "," << y;
}

// Random triangles, small and large, some of them partly outside the view.
std::vector<std::array<float, 6>> RandomTriangles(int count, float lo, float hi) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<std::array<float, 6>> out;
  for (int i = 0; i < count; ++i) out.push_back({d(rng), d(rng), d(rng), d(rng), d(rng), d(rng)});
  return out;
}

// Draws every triangle of the list, both windings, with the entry.
std::vector<uint32_t> DrawAll(int entry, const std::vector<std::array<float, 6>>& list, int width = 37,
                              int height = 29) {
  TestFrame frame(width, height);
  frame.Pattern();
  RASTER_ZMode = 3;
  for (const auto& t : list) {
    const float a[3][2] = {{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}};
    const float b[3][2] = {{t[0], t[1]}, {t[4], t[5]}, {t[2], t[3]}};
    frame.Draw(entry, a, t[0] * 0.01f + 0.1f, 0x00A0B0C0u ^ uint32_t(t[1] * 1000), 0x00207FFFu);
    frame.Draw(entry, b, t[1] * 0.01f + 0.1f, 0x00C0B0A0u ^ uint32_t(t[2] * 1000), 0x00FF7F20u);
  }
  EXPECT_TRUE(frame.GuardsIntact());
  return frame.Pixels();
}

TEST(RasterTest, OptimisedSpansMatchTheReferenceLoops) {
  // Small triangles on a small frame, and long spans of every length and
  // alignment on a wide one; each vector path against the plain loops.
  struct Case {
    std::vector<std::array<float, 6>> list;
    int width, height;
  };
  const Case cases[] = {{RandomTriangles(300, -4.0f, 40.0f), 37, 29}, {RandomTriangles(200, -9.0f, 240.0f), 231, 61}};
  for (const Case& c : cases)
    for (int entry = 0; entry < 6; ++entry) {
      RASTER_UseReferenceSpans(true);
      GBL_UseMMX = false;
      std::vector<uint32_t> reference = DrawAll(entry, c.list, c.width, c.height);
      RASTER_UseReferenceSpans(false);
      for (bool avx2 : {true, false}) {
        SIMD_AllowAvx2(avx2);
        EXPECT_EQ(DrawAll(entry, c.list, c.width, c.height), reference) << "entry " << entry << " avx2 " << avx2;
        GBL_UseMMX = true;
        EXPECT_EQ(DrawAll(entry, c.list, c.width, c.height), reference) << "entry " << entry << " with MMX";
        GBL_UseMMX = false;
      }
      SIMD_AllowAvx2(true);
    }
}

// Draws every triangle of the list as DrawAll does, once per band of rows
// [cuts[k], cuts[k + 1]) with RASTER_SetRows, into one frame (as the worker
// pool's threads share a frame).
std::vector<uint32_t> DrawBands(int entry, const std::vector<std::array<float, 6>>& list, int width, int height,
                                const std::vector<int>& cuts) {
  TestFrame frame(width, height);
  frame.Pattern();
  RASTER_ZMode = 3;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    RASTER_SetRows(cuts[k], cuts[k + 1]);
    for (const auto& t : list) {
      const float a[3][2] = {{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}};
      const float b[3][2] = {{t[0], t[1]}, {t[4], t[5]}, {t[2], t[3]}};
      frame.Draw(entry, a, t[0] * 0.01f + 0.1f, 0x00A0B0C0u ^ uint32_t(t[1] * 1000), 0x00207FFFu);
      frame.Draw(entry, b, t[1] * 0.01f + 0.1f, 0x00C0B0A0u ^ uint32_t(t[2] * 1000), 0x00FF7F20u);
    }
  }
  RASTER_SetRows(0, RASTER_ALL_ROWS);
  EXPECT_TRUE(frame.GuardsIntact());
  return frame.Pixels();
}

TEST(RasterTest, RowBandsTogetherDrawWhatOnePassDraws) {
  // The triangles reach above, below and beside the frame; the bands are
  // single rows, uneven ones and one band past the frame's bottom.
  const auto list = RandomTriangles(250, -40.0f, 110.0f);
  const std::vector<int> splits[] = {{0, 1, 2, 3, 17, 18, 40, 61}, {0, 30, 61}, {0, 7, 100}, {0, 60, 61}};
  for (int entry = 0; entry < 6; ++entry) {
    std::vector<uint32_t> reference = DrawAll(entry, list, 71, 61);
    for (const auto& cuts : splits)
      EXPECT_EQ(DrawBands(entry, list, 71, 61, cuts), reference) << "entry " << entry << ", " << cuts.size() - 1
                                                                 << " bands";
  }
  // A band alone draws its own rows and nothing else.
  std::vector<uint32_t> untouched = DrawBands(3, {}, 71, 61, {0, 61});
  std::vector<uint32_t> middle = DrawBands(3, list, 71, 61, {20, 30});
  std::vector<uint32_t> whole = DrawAll(3, list, 71, 61);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      size_t i = size_t(y) * 71 + x;
      ASSERT_EQ(middle[i], y >= 20 && y < 30 ? whole[i] : untouched[i]) << x << "," << y;
    }
}

TEST(RasterTest, NothingIsWrittenOutsideTheViewOrTheZView) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][3][2] = {
      {{-50, -50}, {80, -40}, {-30, 90}},        // covers the view and beyond
      {{-1e9f, -1e9f}, {1e9f, -1e9f}, {0, 1e9f}},  // huge
      {{20, -30}, {25, -30}, {22, -20}},          // wholly above
      {{20, 40}, {25, 40}, {22, 50}},             // wholly below
      {{-9, 2}, {-1, 3}, {-5, 9}},                // wholly left
      {{nan, 1}, {5, 5}, {1, 9}},
      {{0, -inf}, {inf, 5}, {1, inf}},
  };
  for (int entry = 0; entry < 6; ++entry) {
    for (const auto& c : cases) {
      TestFrame frame(13, 11);
      frame.Fill(kBackground);
      RASTER_ZMode = 3;
      frame.Draw(entry, c, 0.5f, 0x00FFFFFFu, 0x00FFFFFFu);
      EXPECT_TRUE(frame.GuardsIntact()) << "entry " << entry;
    }
  }
  // A Z view smaller than the frame limits the z-buffered entries.
  TestFrame frame(13, 11, 6, 5);
  frame.Fill(kBackground);
  const float all[3][2] = {{-50, -50}, {80, -40}, {-30, 90}};
  frame.Draw(0, all, 0.5f, 1, 0);
  EXPECT_TRUE(frame.GuardsIntact());
  EXPECT_EQ(frame.At(5, 4), 1u);
  EXPECT_EQ(frame.At(6, 4), kBackground);
  EXPECT_EQ(frame.At(5, 5), kBackground);
}

}  // namespace
