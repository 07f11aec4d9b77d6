// Bezier flare scene: start-up and its failures, the animated control points,
// the tessellated grid, the camera, the projection's skip rules and sizes, and
// the flare sprite against a plain per-pixel reference at every edge.
#include "scenes/flare_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "platform/clock.h"
#include "render/view3d.h"
#include "runtime/mem.h"
#include "tests/render/frame.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/flare/flare_picture.h"
#include "video/view.h"
#include "tools/tga_writer/tga_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Grid = std::array<std::array<Point, 4>, 5>;  // [curve][point]

// A texture whose every texel differs, top byte included, so that a wrong
// texel or a lost fourth byte shows.
uint32_t PatternTexel(uint32_t u, uint32_t v) { return (u * 0x01030507u) ^ (v * 0x0B0D1113u) ^ 0x5A000000u; }

// The control points after a frame at fraction f, worked out from the start
// table and the table of moved points.
Grid ExpectedControlPoints(double f) {
  // The index i picks one of five x positions and k one of four heights, so each curve starts as a
  // vertical line of points at z = 30.
  const double xs[5] = {-950, -250, 0, 250, 950}, ys[4] = {700, 200, -200, -700};
  Grid g;
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) g[i][k] = {xs[i], ys[k], 30};
  // The angles are radians: at f = 1 the first one has reached 35, about five and a half turns.
  double a1 = 35 * f, a2 = 26 * f, a3 = 24 * f, a4 = 30 * f;
  // Six inner points are overwritten. Curves 0 and 4 and both ends of the other curves keep the
  // start table, so the outline of the net, corners included, stays put at every f.
  g[1][1] = {-350 * std::cos(a4), 200, 750 * std::sin(a1)};
  g[1][2] = {650 * std::cos(a3), 250 * std::sin(a1), -1000 * std::sin(a2)};
  g[2][1] = {750 * std::sin(a4), -250 * std::sin(a2), 2610 * std::cos(a3)};
  g[2][2] = {0, 450 * std::cos(a3), -1110 * std::sin(a4)};
  g[3][1] = {350 * std::sin(a1), 200, -2750 * std::sin(a3)};
  g[3][2] = {-250 * std::cos(a1), -200, 1750 * std::sin(a2)};
  return g;
}

// Bernstein weight of index i of degree n at t.
double Bernstein(int n, int i, double t) {
  // The binomial coefficient grows factor by factor: for n = 4 and i = 2 it goes 1, 4, 6.
  // Multiplying before dividing keeps each step a whole number.
  double c = 1;
  for (int j = 0; j < i; ++j) c = c * (n - j) / (j + 1);
  // pow(0, 0) is 1, so t = 0 gives index 0 the whole weight and t = 1 gives it to index n. That
  // makes the surface pass through its corner control points.
  return c * std::pow(t, i) * std::pow(1 - t, n - i);
}

// The tensor-product surface at u (along the curves) and v (across them).
Point SurfaceAt(const Grid& g, double u, double v) {
  // Five curves make degree 4 across them and four points make degree 3 along them, so i goes with
  // v and k with u. Swapping the two would transpose the grid.
  Point s{0, 0, 0};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) s[c] += Bernstein(4, i, v) * Bernstein(3, k, u) * g[i][k][c];
  return s;
}

// A pixel with a texel added, one byte at a time.
uint32_t AddReference(uint32_t pixel, uint32_t texel) {
  // The top byte is the texel's own and takes no part in the sum, so whatever the pixel held there
  // is lost.
  uint32_t out = texel & 0xFF000000u;
  // Each colour byte is clamped before it is shifted back, so no carry reaches its neighbour: 0xF0
  // + 0x20 is 0x110 and becomes 0xFF.
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min(255u, ((pixel >> shift) & 0xFF) + ((texel >> shift) & 0xFF)) << shift;
  return out;
}

// The sprite as the plain definition says, pixel by pixel over the frame.
void SpriteReference(std::vector<uint32_t>& frame, int width, int height, const TImage& flare, int64_t sx,
                     int64_t sy, int64_t size) {
  // Correct for a 32-bit picture 64 texels wide without row padding, because the index below uses
  // a fixed row length of 64.
  const auto* texels = reinterpret_cast<const uint32_t*>(flare.bits);
  // The step is in 1/256 texel and 16384 is 64 × 256: size 64 steps 256, one texel per pixel, and
  // size 200 steps 81. Rounding down keeps the last index inside the picture: 199 × 81 >> 8 is 62.
  // With size / 2 rounded down, size 3 covers sx - 1 to sx + 1 and size 64 covers sx - 32 to sx +
  // 31. A size of 0 must not get here, since it divides.
  int64_t x0 = sx - size / 2, y0 = sy - size / 2, step = 16384 / size;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int64_t i = x - x0, j = y - y0;
      // Clipping is decided for each frame pixel on its own, so a sprite hanging over an edge
      // still samples the texels it would have had in full view.
      if (i < 0 || j < 0 || i >= size || j >= size) continue;
      uint32_t& p = frame[size_t(y) * width + x];
      p = AddReference(p, texels[(j * step >> 8) * 64 + (i * step >> 8)]);
    }
}

// Gives each test a temporary directory, a captured log, a main 3D view and a current 400 × 300
// view. It neither writes the flare nor starts the scene: a test calls WriteFlare and then
// FLARE_Init itself, because some tests need the file missing or wrong.
class FlareTest : public ::testing::Test {
 protected:
  // The views have to exist before FLARE_Init is called, and the log is emptied last so that a
  // test sees just its own messages.
  void SetUp() override {
    std::filesystem::create_directories(dir.file("bezier"));
    mainView = VIEW3D_CreateCentred(400, 300, 1.0f, 10000.0f, 75.0f, 1.0f);
    GBL3D_MainView = mainView;
    // The scene starts on the production's own frame (its flare is the 64-texel picture).
    baseView = VIEW_Create(400, 300, 200, 150, 400, basePixels.data());
    VIEW_SetCurrent(baseView);
    log.clear();
  }
  void TearDown() override {
    // Runs even when the test has closed the scene already or its start-up failed, so closing
    // twice has to be harmless.
    FLARE_Close();
    VIEW_Free(baseView);
    // Disarms a failure that a test left pending, which would otherwise hit an allocation in a
    // later test.
    MEM_FailAfter(-1);
    // The global pointer is cleared before the view it points to is freed.
    GBL3D_MainView = nullptr;
    VIEW3D_Free(mainView);
  }
  // Writes "bezier\flare1.tga" with the production's picture or another one.
  void WriteFlare(uint32_t width = FLAREPIC_SIZE, uint32_t height = FLAREPIC_SIZE,
                  const TGAW_Texel& texel = FLAREPIC_Texel) {
    ASSERT_TRUE(TGAW_Write32(dir.file("bezier/flare1.tga"), width, height, texel));
  }
  // Valid between a successful FLARE_Init and FLARE_Close; outside that span the state's picture
  // is null and this would dereference it.
  const TImage& Flare() const { return *FLARE_GetState().flare; }

  TempDir dir;
  LogCapture log;
  View3D* mainView = nullptr;
  // The storage behind baseView. As a member it outlives TearDown, where that view is freed.
  std::vector<uint32_t> basePixels = std::vector<uint32_t>(400 * 300);
  View* baseView = nullptr;
};

TEST_F(FlareTest, InitLogsBuildsTheStartSurfaceAndCloseGivesEverythingBack) {
  WriteFlare();
  // Taken after the file is written, so that the difference at the end comes from the scene alone.
  MEM_Statistics before = MEM_GetStatistics();
  ASSERT_TRUE(FLARE_Init());
  EXPECT_TRUE(log.contains("Initializing Dunor Bezier"));
  EXPECT_TRUE(log.contains("Dunor Bezier initialized!"));
  EXPECT_TRUE(log.boxes().empty());
  FLARE_State s = FLARE_GetState();
  ASSERT_NE(s.grid, nullptr);
  ASSERT_NE(s.flare, nullptr);
  EXPECT_EQ(s.flare->width, 64);
  EXPECT_EQ(s.flare->bitsPerPixel, 32);
  ASSERT_EQ(s.surface->curveCount, 5);
  EXPECT_EQ(s.surface->pointsPerCurve, 4);
  const float xs[5] = {-950, -250, 0, 250, 950}, ys[4] = {700, 200, -200, -700};
  // Exact comparison is possible here because start-up stores whole numbers that a float holds
  // without rounding.
  for (uint16_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.surface->curves[i].flags, 1u);
    for (uint16_t k = 0; k < 4; ++k) {
      BezierPoint p{};
      BEZIER_SurfaceGetPoint(&p, s.surface, i, k);
      EXPECT_EQ(p.x, xs[i]);
      EXPECT_EQ(p.y, ys[k]);
      EXPECT_EQ(p.z, 30.0f);
    }
  }
  // Emptied so that the first and last lines checked below belong to closing and not to start-up.
  log.clear();
  FLARE_Close();
  ASSERT_GE(log.lines().size(), 2u);
  EXPECT_NE(log.lines().front().find("Closing Dunor Bezier"), std::string::npos);
  EXPECT_NE(log.lines().back().find("Dunor Bezier closed!"), std::string::npos);
  EXPECT_EQ(FLARE_GetState().flare, nullptr);
  EXPECT_EQ(FLARE_GetState().grid, nullptr);
  // Blocks and bytes are both compared: an equal block count alone would not show that the sizes
  // match too.
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  EXPECT_EQ(MEM_GetStatistics().currentBytes, before.currentBytes);
}

TEST_F(FlareTest, PicturesMissingOrSmallerThan64By64AreRefused) {
  struct Case {
    uint32_t width, height;
    bool accepted;
  };
  // A width of 0 stands for no file at all. 63 × 64 and 64 × 63 test each side of the limit
  // separately, and 80 × 70 shows that a larger picture need not be square.
  const Case cases[] = {{0, 0, false}, {63, 64, false}, {64, 63, false}, {1, 1, false},
                        {64, 64, true},  {80, 70, true}};
  for (const Case& c : cases) {
    // The previous round's picture has to go, or the case without a file would find it.
    std::filesystem::remove(dir.file("bezier/flare1.tga"));
    if (c.width) WriteFlare(c.width, c.height, PatternTexel);
    log.clear();
    MEM_Statistics before = MEM_GetStatistics();
    EXPECT_EQ(FLARE_Init(), c.accepted) << c.width << "x" << c.height;
    EXPECT_EQ(log.contains("Dunor Bezier initialized!"), c.accepted);
    if (!c.accepted) {
      // A missing file is reported by the reader; a small picture once, here.
      if (c.width) {
        EXPECT_EQ(log.boxes().size(), 1u) << c.width << "x" << c.height;
      }
      EXPECT_FALSE(log.boxes().empty());
      EXPECT_EQ(FLARE_GetState().flare, nullptr);
      EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
    }
    if (c.width && !c.accepted) {
      EXPECT_TRUE(log.contains("it must be at least 64x64")) << log.text();
    }
    // Closing after a refused start must change nothing, and after an accepted one must give
    // everything back, so the same count is expected either way.
    FLARE_Close();
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  }
}

TEST_F(FlareTest, EveryFailedAllocationFailsInitAndLeavesNothingTaken) {
  WriteFlare();
  MEM_Statistics before = MEM_GetStatistics();
  ASSERT_TRUE(FLARE_Init());
  // A successful start tells how many allocations there are to fail. The loop below then breaks
  // each of them once, so a new allocation in the scene is covered without changing the loop.
  auto taken = int32_t(MEM_GetStatistics().totalBlocks - before.totalBlocks);
  FLARE_Close();
  ASSERT_GE(taken, 16);  // the picture, the Bezier work arrays, 5 curves, the surface, 5 cross arrays, the grid
  for (int32_t k = 0; k < taken; ++k) {
    log.clear();
    MEM_Statistics start = MEM_GetStatistics();
    // The TestFrame of the previous round made itself current and has since been destroyed, so a
    // living view is put back before start-up.
    VIEW_SetCurrent(baseView);
    // Lets k allocations succeed and fails the next: k = 0 breaks the first and taken - 1 the
    // last.
    MEM_FailAfter(k);
    EXPECT_FALSE(FLARE_Init()) << "allocation " << k;
    // Switched off before the checks, because they and the TestFrame below may allocate as well.
    MEM_FailAfter(-1);
    EXPECT_FALSE(log.contains("Dunor Bezier initialized!")) << k;
    EXPECT_FALSE(log.boxes().empty()) << k;
    EXPECT_EQ(FLARE_GetState().grid, nullptr) << k;
    // Checked before any FLARE_Close, so the failed start itself has to release the k blocks it
    // had obtained.
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, start.currentBlocks) << "allocation " << k;
    TestFrame frame(40, 30);  // made current
    frame.Fill(0);
    FLARE_Scene1(0.5f);  // nothing to draw with
    for (uint32_t p : frame.Pixels()) ASSERT_EQ(p, 0u) << k;
  }
  // The grid is the last allocation: its failure alone is reported once.
  log.clear();
  VIEW_SetCurrent(baseView);
  // The size in the message is the grid's: 20 × 20 points of three 4-byte floats are 4800 bytes.
  MEM_FailAfter(taken - 1);
  EXPECT_FALSE(FLARE_Init());
  EXPECT_EQ(log.boxes().size(), 1u);
  EXPECT_NE(log.boxes()[0].text.find("Getting mem for size 4800"), std::string::npos);
}

TEST_F(FlareTest, ControlPointsAfterOneFrameFollowTheTable) {
  WriteFlare();
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(400, 300);
  // f = 0 by hand: cosines 1, sines 0.
  Grid atZero = ExpectedControlPoints(0);
  const std::pair<std::array<int, 2>, Point> byHand[] = {
      {{1, 1}, {-350, 200, 0}}, {{1, 2}, {650, 0, 0}}, {{2, 1}, {0, 0, 2610}},
      {{2, 2}, {0, 450, 0}},    {{3, 1}, {0, 200, 0}}, {{3, 2}, {-250, -200, 0}}};
  for (const auto& [at, p] : byHand) EXPECT_EQ(atZero[at[0]][at[1]], p);
  // Several frames in a row: the kept coordinates never drift.
  for (float f : {0.0f, 0.05f, 0.37f, 1.0f, 0.61f}) {
    FLARE_Scene1(f);
    Grid want = ExpectedControlPoints(f);
    for (uint16_t i = 0; i < 5; ++i)
      for (uint16_t k = 0; k < 4; ++k) {
        BezierPoint p{};
        BEZIER_SurfaceGetPoint(&p, FLARE_GetState().surface, i, k);
        const float got[3] = {p.x, p.y, p.z};
        // The tolerance has a fixed part and one that grows with the value, as float rounding
        // does: 0.01 near zero and about 0.062 at 2610.
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(got[c], want[i][k][c], 0.01 + 2e-5 * std::abs(want[i][k][c]))
              << "f " << f << " curve " << i << " point " << k << " axis " << c;
      }
  }
}

TEST_F(FlareTest, GridIsTheSurfaceSampledTwentyByTwenty) {
  WriteFlare();
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(400, 300);
  for (float f : {0.0f, 0.42f}) {
    FLARE_Scene1(f);
    Grid g = ExpectedControlPoints(f);
    const BezierPoint* grid = FLARE_GetState().grid;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 20; ++c) {
        // Dividing by 19 puts the first of the twenty samples at 0 and the last at exactly 1, so
        // both borders are on the grid. The row runs along the curves and the column across them.
        Point want = SurfaceAt(g, r / 19.0, c / 19.0);
        const BezierPoint& p = grid[r * 20 + c];
        ASSERT_NEAR(p.x, want[0], 0.05) << f << " row " << r << " column " << c;
        ASSERT_NEAR(p.y, want[1], 0.05) << f << " row " << r << " column " << c;
        ASSERT_NEAR(p.z, want[2], 0.05) << f << " row " << r << " column " << c;
      }
  }
  // The corners of the grid are the corner control points.
  const BezierPoint* grid = FLARE_GetState().grid;
  // Index 19 ends the first row, 380 is 19 × 20 and starts the last, and 399 ends it. These points
  // do not move with f, so exact values hold after any frame.
  EXPECT_EQ(grid[0].x, -950.0f);
  EXPECT_EQ(grid[0].y, 700.0f);
  EXPECT_EQ(grid[19].x, 950.0f);
  EXPECT_EQ(grid[380].y, -700.0f);
  EXPECT_EQ(grid[399].x, 950.0f);
}

TEST_F(FlareTest, CameraBacksAwayAndRollsOnceAndTheMainViewBecomesCurrent) {
  WriteFlare();
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(400, 300);
  // Camera on +z looking at the origin: x seen mirrored, z distance = zc.
  struct Case {
    float f;
    // Three rows of four, for x, y and depth, each with its translation last. The depth
    // translation is 200 + 800 f: 400 at a quarter and 1000 at the end.
    float m[12];
  };
  const Case cases[] = {
      {0.0f, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 200}},
      {0.25f, {0, -1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 400}},  // a quarter turn
      {0.5f, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 600}},   // upside down
      {1.0f, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 1000}},
  };
  for (const Case& c : cases) {
    // Zeroed before each frame so that the values found afterwards must have been set by the scene
    // and not left from an earlier round.
    GBL3D_FactorX = GBL3D_CenterX = 0;
    FLARE_Scene1(c.f);
    const Matrix& v = *FLARE_GetState().view;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(v.m[i], c.m[i], 2e-4) << "f " << c.f << " m" << i;
    EXPECT_EQ(GBL3D_FactorX, mainView->factorX);
    EXPECT_EQ(GBL3D_CenterX, mainView->centerX);
  }
}

TEST_F(FlareTest, EveryGridPointInFrontAndInsideGetsItsSprite) {
  WriteFlare(64, 64, PatternTexel);
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(400, 300);
  struct Case {
    float f;
    int minDrawn, maxDrawn;
  };
  const Case cases[] = {
      {0.0f, 0, 0},  // the middle bulges past the camera; the rest falls outside the frame
      {0.5f, 5, 400},
      {0.77f, 5, 400},
      {1.0f, 5, 400},
  };
  for (const Case& c : cases) {
    frame.Fill(0);
    FLARE_Scene1(c.f);
    // The frame again, from the grid and the frame's matrix, in f32 as the
    // projection is defined.
    std::vector<uint32_t> want(400 * 300, 0);
    // Read after the frame was drawn, so the reference uses the very points and matrix of that
    // frame and tests just projection and drawing.
    const BezierPoint* grid = FLARE_GetState().grid;
    const float* m = FLARE_GetState().view->m;
    int drawn = 0, behind = 0;
    for (int n = 0; n < 400; ++n) {
      const BezierPoint& p = grid[n];
      float zc = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
      // Must come before the division: a depth of 0 has no reciprocal, and a negative one would
      // mirror the point into view.
      if (zc <= 0) {
        ++behind;
        continue;
      }
      float w = 1.0f / zc;
      float xc = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
      float yc = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
      // nearbyint follows the current rounding mode, by default to nearest with halves to even,
      // where a plain cast would cut the fraction off.
      float x = std::nearbyint(mainView->centerX + mainView->factorX * xc * w);
      float y = std::nearbyint(mainView->centerY - mainView->factorY * yc * w);
      // Column 0 and row 0 are outside too. The negated form also drops a NaN, for which every
      // comparison is false.
      if (!(x > 0 && x < 400 && y > 0 && y < 300)) continue;
      // Size falls with distance: 20000 / 125 gives 160. Nearer than 100 it stays 200, and beyond
      // about 6667 it stays 3.
      int size = std::clamp(int(std::floor(20000.0f * w)), 3, 200);
      // Grid order matters where sprites overlap. The clamped colour sums come out the same in any
      // order, but the top byte is that of the last sprite drawn.
      SpriteReference(want, 400, 300, Flare(), int64_t(x), int64_t(y), size);
      ++drawn;
    }
    if (c.f == 0.0f) {
      EXPECT_GT(behind, 0);
    }
    // The lower bound keeps the comparison from passing on an empty frame.
    EXPECT_GE(drawn, c.minDrawn) << c.f;
    EXPECT_LE(drawn, c.maxDrawn) << c.f;
    std::vector<uint32_t> got = frame.Pixels();
    size_t differ = 0;
    // Differences are counted, so a broken frame gives one message instead of up to 120000.
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << c.f;
    EXPECT_TRUE(frame.GuardsIntact());
  }
}

// Calls FLARE_Project directly, without FLARE_Init: the projection needs a matrix, a point and the
// global centre and factors, but no picture or grid.
TEST_F(FlareTest, ProjectionSkipsBehindTheCameraAndOnTheFrameEdgesAndLimitsTheSize) {
  TestFrame frame(400, 300);
  GBL3D_CenterX = 200;
  GBL3D_CenterY = 150;
  // With a factor of 100, one unit at distance 100 is one pixel, so the table can be read
  // directly: x = -199 gives 200 - 199 = column 1. Rows run against y, so y = 149 gives row 1.
  GBL3D_FactorX = GBL3D_FactorY = 100;
  Matrix identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    BezierPoint p;
    bool drawn;
    int32_t sx, sy, size;
  };
  // Cases come in pairs on both sides of a limit. At x = -199.6 the column is 0.4, which rounds to
  // the excluded 0, while -199.4 gives 0.6 and column 1. Distance 101 gives 198.02, cut to 198.
  // Next to the camera plane the column is near 1e32, more than an int32 can hold, so the point
  // has to be rejected.
  const Case cases[] = {
      {"on the camera plane", {0, 0, 0}, false, 0, 0, 0},
      {"behind the camera", {0, 0, -50}, false, 0, 0, 0},
      {"centre at distance 100", {0, 0, 100}, true, 200, 150, 200},
      {"closer than 100", {0, 0, 99}, true, 200, 150, 200},
      {"just past 100", {0, 0, 101}, true, 200, 150, 198},
      {"distance 125", {0, 0, 125}, true, 200, 150, 160},
      {"size 3 exactly", {0, 0, 6600}, true, 200, 150, 3},
      {"far: still 3", {0, 0, 9000}, true, 200, 150, 3},
      {"very far", {0, 0, 1e7f}, true, 200, 150, 3},
      {"column 0", {-200, 0, 100}, false, 0, 0, 0},
      {"column 1", {-199, 0, 100}, true, 1, 150, 200},
      {"rounds to column 0", {-199.6f, 0, 100}, false, 0, 0, 0},
      {"rounds to column 1", {-199.4f, 0, 100}, true, 1, 150, 200},
      {"last column", {199, 0, 100}, true, 399, 150, 200},
      {"column = width", {200, 0, 100}, false, 0, 0, 0},
      {"row 0", {0, 150, 100}, false, 0, 0, 0},
      {"row 1", {0, 149, 100}, true, 200, 1, 200},
      {"last row", {0, -149, 100}, true, 200, 299, 200},
      {"row = height", {0, -150, 100}, false, 0, 0, 0},
      {"next to the camera plane", {1, 1, 1e-30f}, false, 0, 0, 0},
      {"not a number", {nan, 0, 100}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t sx = -1, sy = -1, size = -1;
    bool drawn = FLARE_Project(&identity, &c.p, &sx, &sy, &size);
    EXPECT_EQ(drawn, c.drawn) << c.what;
    // A refused point has no position to compare, and a wrong verdict has been reported by the
    // line above.
    if (!drawn || !c.drawn) continue;
    EXPECT_EQ(sx, c.sx) << c.what;
    EXPECT_EQ(sy, c.sy) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
  }
  // The depth is row 2 of the matrix, translation included.
  Matrix moved{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -400}};
  // Depth is 500 - 400 = 100, hence size 200. Moving the point to z = 400 makes it exactly 0,
  // which is not drawn.
  BezierPoint p{0, 0, 500};
  int32_t sx, sy, size;
  ASSERT_TRUE(FLARE_Project(&moved, &p, &sx, &sy, &size));
  EXPECT_EQ(size, 200);
  p.z = 400;
  EXPECT_FALSE(FLARE_Project(&moved, &p, &sx, &sy, &size));
}

TEST(FlareAddTest, EachColourByteSaturatesAloneAndTheFourthByteIsTheTexels) {
  // All 65536 pairs of byte values are tried, so no sum or carry is left to sampling.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      // The pair in each byte in turn, the other bytes busy with other sums.
      const uint32_t pixels[] = {0xA7000000u | a | (b << 8) | (255 << 16), (a << 8) | (a << 16) | 0x80u,
                                 0xFF000000u | (a << 16) | (b ^ 0x3C)};
      // The neighbours provoke carries. In the first pair byte 2 adds 255 + 1 and must not spill
      // into the top byte; in the second, byte 0 adds 0x80 + 0x80 and must not disturb a + b above
      // it. The third texel has a top byte of 0, which must replace the pixel's 0xFF.
      const uint32_t texels[] = {0x11000000u | b | (a << 8) | (1 << 16), (b << 8) | (0x7Fu << 16) | 0x80u,
                                 (b << 16) | (a ^ 0xC3)};
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(FLARE_AddTexel(pixels[i], texels[i]), AddReference(pixels[i], texels[i])) << a << " " << b;
    }
}

TEST_F(FlareTest, FlareOntoWhiteStaysWhiteAndOntoBlackGivesTheFlare) {
  WriteFlare();
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(300, 220);
  for (int32_t size : {3, 64, 117, 200}) {
    // White can only stay white if the sums saturate. The zero top byte must survive too, so the
    // flare's texels need a zero there.
    frame.Fill(0x00FFFFFF);
    FLARE_Sprite(150, 110, size);
    for (uint32_t p : frame.Pixels()) ASSERT_EQ(p, 0x00FFFFFFu) << size;
  }
  frame.Fill(0);
  FLARE_Sprite(100, 90, 64);  // one texel per pixel: the picture itself
  const auto* texels = reinterpret_cast<const uint32_t*>(Flare().bits);
  uint32_t brightest = 0;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 300; ++x) {
      // Size 64 reaches 32 pixels left of and above (100, 90), so the sprite starts at (68, 58)
      // and ends before (132, 122).
      bool inside = x >= 68 && x < 132 && y >= 58 && y < 122;
      uint32_t want = inside ? texels[(y - 58) * 64 + (x - 68)] : 0u;
      ASSERT_EQ(frame.At(x, y), want) << x << "," << y;
      brightest = std::max(brightest, want & 0xFF);
    }
  // A blank picture would pass the comparison above, so some texel has to be bright.
  EXPECT_GE(brightest, 200u);  // the core is there
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST_F(FlareTest, SpritesAtEveryEdgeAndOnSmallFramesStayInside) {
  WriteFlare(64, 64, PatternTexel);
  ASSERT_TRUE(FLARE_Init());
  struct FrameSize {
    int width, height;
  };
  // Wider and taller than the largest sprite, smaller than it, and thin.
  const FrameSize frames[] = {{260, 210}, {150, 120}, {37, 23}, {1, 1}, {5, 240}};
  // 450 is beyond the 200 that the projection hands out: the sprite has to clip correctly for any
  // caller.
  const int32_t sizes[] = {1, 3, 63, 64, 117, 200, 450};
  for (const FrameSize& fs : frames) {
    TestFrame frame(fs.width, fs.height);
    for (int32_t size : sizes) {
      int32_t half = size / 2;
      // Positions run from wholly outside, through a single visible column, to the middle and out
      // again. At size 64, sx = -32 ends at column -1 and sx = -31 shows column 0; on the right,
      // width + 31 shows the last column and width + 32 none.
      const int32_t xs[] = {-half - 1, -half, 1 - half, 1, fs.width / 2, fs.width - 1, fs.width + half - 1,
                            fs.width + half};
      const int32_t ys[] = {-half, 1 - half, 0, fs.height / 2, fs.height, fs.height + half - 1,
                            fs.height + half};
      for (int32_t sx : xs)
        for (int32_t sy : ys) {
          // A varied background is restored for each sprite, so a pixel wrongly written or added
          // twice differs from the copy.
          frame.Pattern();
          std::vector<uint32_t> want = frame.Pixels();
          FLARE_Sprite(sx, sy, size);
          SpriteReference(want, fs.width, fs.height, Flare(), sx, sy, size);
          ASSERT_EQ(frame.Pixels(), want) << fs.width << "x" << fs.height << " size " << size << " at " << sx
                                          << "," << sy;
          // The picture comparison sees the frame's own pixels; the guards show a write that
          // landed outside them.
          ASSERT_TRUE(frame.GuardsIntact()) << fs.width << "x" << fs.height << " size " << size;
        }
    }
  }
}

TEST_F(FlareTest, SizesBelowOneAndExtremePositionsDrawNothing) {
  WriteFlare(64, 64, PatternTexel);
  ASSERT_TRUE(FLARE_Init());
  TestFrame frame(64, 48);
  frame.Pattern();
  std::vector<uint32_t> before = frame.Pixels();
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  // The extreme positions overflow 32-bit arithmetic: the smallest value minus 100 does, and so
  // does the largest minus 100 plus 200. Wrapped round, such a sprite could appear to reach the
  // frame.
  const std::array<int32_t, 3> calls[] = {{32, 24, 0},   {32, 24, -5},   {big, 24, 200},
                                          {small, 24, 200}, {32, small, 200}, {32, big, 200}};
  for (const auto& c : calls) FLARE_Sprite(c[0], c[1], c[2]);
  EXPECT_EQ(frame.Pixels(), before);
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST_F(FlareTest, TheWholeFieldStaysInsideFramesOfAnySize) {
  WriteFlare();
  ASSERT_TRUE(FLARE_Init());
  struct FrameSize {
    int width, height;
  };
  for (const FrameSize& fs : {FrameSize{1920, 1080}, FrameSize{160, 120}, FrameSize{3, 2}}) {
    View3D* view = VIEW3D_CreateCentred(fs.width, fs.height, 1.0f, 10000.0f, 75.0f, 1.0f);
    // The scene takes its projection from the main view, so that view is swapped for one of the
    // frame's size.
    GBL3D_MainView = view;
    TestFrame frame(fs.width, fs.height);
    frame.Fill(0);
    size_t lit = 0;
    // 0.125 is exact in binary, so the loop makes nine frames and does reach 1. They pile up in
    // one picture, which is counted once afterwards.
    for (float f = 0.0f; f <= 1.0f; f += 0.125f) {
      FLARE_Scene1(f);
      ASSERT_TRUE(frame.GuardsIntact()) << fs.width << "x" << fs.height << " f " << f;
    }
    for (uint32_t p : frame.Pixels()) lit += p != 0;
    // The 3 × 2 frame is exempt: with column 0 and row 0 excluded, just two pixels can be the
    // centre of a flare.
    if (fs.width >= 160) {
      EXPECT_GT(lit, 0u) << fs.width;  // some flares were drawn
    }
    // Put back before the temporary view is freed, so the global pointer does not dangle when the
    // next round or TearDown runs.
    GBL3D_MainView = mainView;
    VIEW3D_Free(view);
  }
}

// A clock that moves only when slept, so that the sequencer's speed
// measurement takes no time.
uint32_t clockTicks = 0;
// The readings derive from one counter and so agree with each other. It is widened to 64 bits
// before the multiplication by 1000, which would wrap in 32 bits.
const SYS_Clock kQuickClock = {[] { return clockTicks; }, [] { return uint64_t{clockTicks}; },
                               [] { return uint64_t{1000}; }, [] { return uint64_t{clockTicks} * 1000; },
                               [](uint32_t ms) { clockTicks += ms; }};

TEST(FlareRegisterTest, RegistersTheSceneUnderItsPublicName) {
  // Installed before GUIO_Init, so the measurement already runs on it, and removed after
  // GUIO_Close.
  SYS_SetClock(&kQuickClock);
  GUIO_Init();
  // The count is compared with its value before registering, so entries that GUIO_Init may have
  // made do not matter.
  uint32_t before = GUIO_GetState().registry->count;
  FLARE_Register();
  EXPECT_EQ(GUIO_GetState().registry->count, before + 1);
  const PublicFunction* found = GUIO_FindPublicFunction("dunorBEZIER_Scene1");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "dunorBEZIER_Scene1");
  EXPECT_EQ(found->callback, FLARE_Scene1);
  GUIO_Close();
  SYS_SetClock(nullptr);
}

}  // namespace
