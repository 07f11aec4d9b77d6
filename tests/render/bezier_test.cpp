// Bezier curves and surfaces: evaluation, closing, limits and tessellation.
#include "render/bezier.h"
#include "runtime/mem.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fixture shared by the curve and surface tests. Each test starts with an initialised module, and
// the curves it makes live in one vector that TearDown walks, so a test need not free them itself.
class BezierTest : public ::testing::Test {
 protected:
  void SetUp() override { BEZIER_Init(); }
  void TearDown() override {
    for (auto& c : curves) BEZIER_CurveFree(&c);
    BEZIER_SurfaceFree(&surface);
    BEZIER_Close();
  }
  // A curve of `n` points from a list of (x, y, z).
  BezierCurve& MakeCurve(const std::vector<BezierPoint>& points, uint32_t flags = 1) {
    // The returned reference points into this vector, so a push that outgrows its capacity leaves
    // earlier references dangling. Tests that make several curves reserve room first.
    curves.push_back({});
    BezierCurve& c = curves.back();
    // The capacity is exactly the number of points, so the loop below fills the curve and one more
    // point would be refused.
    BEZIER_CurveInit(&c, static_cast<uint32_t>(points.size()), flags);
    for (const auto& p : points) BEZIER_CurveAddPoint(&c, p.x, p.y, p.z);
    return c;
  }
  std::vector<BezierCurve> curves = std::vector<BezierCurve>();
  BezierSurface surface{};
};

// Bernstein-form value of a curve, in double, as an independent reference.
BezierPoint Bernstein(const std::vector<BezierPoint>& p, double t) {
  // The degree is one less than the number of points. The list must not be empty, as the unsigned
  // subtraction would wrap to a huge value.
  size_t n = p.size() - 1;
  double x = 0, y = 0, z = 0;
  for (size_t i = 0; i <= n; ++i) {
    // The binomial coefficient from factorials, since tgamma(n + 1) is n!. For a cubic, n = 3 and
    // i = 1 give 6 / (1 * 2) = 3.
    double c = std::tgamma(n + 1.0) / (std::tgamma(i + 1.0) * std::tgamma(n - i + 1.0));
    // pow(0, 0) is 1, so t = 0 gives the first point weight 1 and t = 1 does the same for the
    // last; the end points come out without a special case.
    double b = c * std::pow(t, double(i)) * std::pow(1 - t, double(n - i));
    x += b * p[i].x;
    y += b * p[i].y;
    z += b * p[i].z;
  }
  return {float(x), float(y), float(z)};
}

// With two points the curve is plain interpolation: at t = 0.25, x is 1 + 0.25 * 4 = 2 and y is 2
// - 0.25 * 4 = 1.
TEST_F(BezierTest, TwoPointCurveIsTheStraightLine) {
  curves.reserve(4);
  BezierCurve& c = MakeCurve({{1, 2, 3}, {5, -2, 7}});
  struct Case { float t; BezierPoint want; };
  for (Case k : {Case{0.0f, {1, 2, 3}}, Case{1.0f, {5, -2, 7}}, Case{0.5f, {3, 0, 5}},
                 Case{0.25f, {2, 1, 4}}}) {
    BezierPoint out;
    BEZIER_Curve(&out, &c, k.t);
    EXPECT_FLOAT_EQ(out.x, k.want.x) << k.t;
    EXPECT_FLOAT_EQ(out.y, k.want.y) << k.t;
    EXPECT_FLOAT_EQ(out.z, k.want.z) << k.t;
  }
}

TEST_F(BezierTest, CubicMatchesTheBernsteinForm) {
  curves.reserve(4);
  std::vector<BezierPoint> p{{0, 0, 0}, {1, 3, -1}, {4, 3, 2}, {5, 0, 1}};
  BezierCurve& c = MakeCurve(p);
  for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f}) {
    BezierPoint out, want = Bernstein(p, t);
    BEZIER_Curve(&out, &c, t);
    EXPECT_NEAR(out.x, want.x, 1e-5) << t;
    EXPECT_NEAR(out.y, want.y, 1e-5) << t;
    EXPECT_NEAR(out.z, want.z, 1e-5) << t;
  }
}

// Three points are added, yet both capacity and count are 4: the closing copy of the first point
// takes a slot of its own and is in place after the last add.
TEST_F(BezierTest, ClosedCurveRepeatsItsFirstPoint) {
  curves.reserve(4);
  BezierCurve& c = MakeCurve({{1, 1, 1}, {2, 2, 2}, {3, 0, 3}}, BEZIER_CLOSED | 1);
  EXPECT_EQ(c.capacity, 4);
  EXPECT_EQ(c.count, 4);
  EXPECT_EQ(c.points[3].x, 1.0f);
  EXPECT_EQ(c.points[3].y, 1.0f);
  EXPECT_EQ(c.points[3].z, 1.0f);
  BezierPoint end;
  BEZIER_Curve(&end, &c, 1.0f);
  EXPECT_EQ(end.x, 1.0f);
}

// Overflow leaves the count and the last point as they were, and is reported in the log without a
// message box.
TEST_F(BezierTest, FullCurveOnlyLogs) {
  curves.reserve(4);
  BezierCurve& c = MakeCurve({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  LogCapture log;
  BEZIER_CurveAddPoint(&c, 9, 9, 9);
  EXPECT_EQ(c.count, 3);
  EXPECT_EQ(c.points[2].x, 3.0f);
  EXPECT_TRUE(log.contains("BEZIER_CurveAddPoint: Can not add another curve point"));
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(BezierTest, InitWithoutMemoryFailsAndEvaluatesToTheOrigin) {
  BezierCurve& c = MakeCurve({{1, 2, 3}, {4, 5, 6}});
  for (int32_t failing : {0, 1}) {  // the work array, then the temporary curve
    // SetUp has already initialised the module, and the second round follows a failed BEZIER_Init,
    // so each round closes first to make the allocations start from nothing.
    BEZIER_Close();
    LogCapture log;
    MEM_FailAfter(failing);
    EXPECT_FALSE(BEZIER_Init()) << failing;
    MEM_FailAfter(-1);
    EXPECT_EQ(log.boxes().size(), 1u);
    BezierPoint q{9, 9, 9};
    BEZIER_Curve(&q, &c, 0.0f);
    // Without the work array the result is the origin. When only the second allocation fails, the
    // array exists and t = 0 still gives the curve's first point, x = 1.
    EXPECT_EQ(q.x, failing == 0 ? 0.0f : 1.0f);
  }
  BEZIER_Close();
  EXPECT_TRUE(BEZIER_Init());
}

// The limit is 100 points including the closing one: 100 open points fit, 100 closed ones need 101
// and are refused. A surface is likewise refused at 101 curves, which makes the second box.
TEST_F(BezierTest, CurvesBeyondTheWorkArrayAreRefused) {
  curves.reserve(4);
  LogCapture log;
  curves.push_back({});
  BEZIER_CurveInit(&curves.back(), 100, BEZIER_CLOSED);  // 101 points with the closing one
  EXPECT_EQ(curves.back().capacity, 0);
  EXPECT_EQ(curves.back().points, nullptr);
  BEZIER_CurveAddPoint(&curves.back(), 1, 2, 3);  // only logs
  EXPECT_EQ(curves.back().count, 0);
  curves.push_back({});
  BEZIER_CurveInit(&curves.back(), 100, 0);
  EXPECT_EQ(curves.back().capacity, 100);
  BezierSurface big;
  BEZIER_SurfaceInit(&big, 101);
  EXPECT_EQ(big.curves, nullptr);
  EXPECT_EQ(log.boxes().size(), 2u);
}

// A 4 x 3 surface (4 curves of 3 points) over the plane z = 2.
class BezierSurfaceTest : public BezierTest {
 protected:
  // Point k of curve i lies at (2k + i % 2, 3i, 2), so point 2 of curve 3 is (5, 9, 2). Shifting
  // the odd curves by 1 makes x depend on both parameters. The reserve keeps the curves' addresses
  // fixed while the surface is being built.
  void Build(uint16_t curveCount, uint16_t pointsPerCurve) {
    curves.reserve(curveCount);
    BEZIER_SurfaceInit(&surface, curveCount);
    for (uint16_t i = 0; i < curveCount; ++i) {
      std::vector<BezierPoint> row;
      for (uint16_t k = 0; k < pointsPerCurve; ++k)
        row.push_back({float(k) * 2.0f + float(i % 2), float(i) * 3.0f, 2.0f});
      grid.push_back(row);
      BEZIER_SurfaceAddCurve(&surface, &MakeCurve(row));
    }
  }
  // Tensor-product value in double: u along each curve, v across the curves.
  BezierPoint Reference(double u, double v) {
    // Each row is reduced to its point at u, and those points then form the control points of one
    // curve evaluated at v.
    std::vector<BezierPoint> across;
    for (const auto& row : grid) across.push_back(Bernstein(row, u));
    return Bernstein(across, v);
  }
  std::vector<std::vector<BezierPoint>> grid;
};

TEST_F(BezierSurfaceTest, BothEvaluationOrdersGiveTheTensorProduct) {
  for (auto shape : {std::pair<uint16_t, uint16_t>{4, 3}, {3, 5}}) {
    // The second shape needs a fresh fixture within the same test. The curves are freed before the
    // vector is cleared, as clearing first would lose them to TearDown, and SetUp must follow
    // because TearDown closed the module.
    TearDown();
    curves.clear();
    grid.clear();
    SetUp();
    Build(shape.first, shape.second);
    ASSERT_NE(surface.crossCurves, nullptr);
    for (float u : {0.0f, 0.3f, 1.0f})
      for (float v : {0.0f, 0.6f, 1.0f}) {
        BezierPoint out, want = Reference(u, v);
        BEZIER_SurfacePoint(&out, &surface, u, v);
        EXPECT_NEAR(out.x, want.x, 1e-4) << u << " " << v;
        EXPECT_NEAR(out.y, want.y, 1e-4) << u << " " << v;
        EXPECT_FLOAT_EQ(out.z, 2.0f);
      }
  }
}

// Two samples per direction fall on the parameters 0 and 1 alone, so the four results are the
// corner control points themselves.
TEST_F(BezierSurfaceTest, TwoByTwoTessellationGivesTheCorners) {
  Build(4, 3);
  BezierPoint out[4];
  BEZIER_Surface(out, &surface, 2, 2);
  // Rows follow u (along the curves), columns v (across them).
  const BezierPoint want[4] = {grid[0][0], grid[3][0], grid[0][2], grid[3][2]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(out[i].y, want[i].y) << i;
  }
}

// The Bernstein weights sum to 1, so control points that all have z = 2 give z = 2 at each of the
// 400 samples.
TEST_F(BezierSurfaceTest, PlanarSurfaceTessellatesIntoItsPlane) {
  Build(5, 4);
  std::vector<BezierPoint> out(20 * 20);
  BEZIER_Surface(out.data(), &surface, 20, 20);
  for (const auto& p : out) EXPECT_FLOAT_EQ(p.z, 2.0f);
}

// The indices are curve, then point; the cross curves hold the same grid transposed, so point 1 of
// curve 2 is also crossCurves[1].points[2]. With 5 curves of 4 points, 5 and 4 are the first
// indices out of range.
TEST_F(BezierSurfaceTest, SetPointKeepsTheCrossCurveInStep) {
  Build(5, 4);
  BezierPoint moved{7, 8, 9}, got{};
  BEZIER_SurfaceSetPoint(&surface, 2, 1, &moved);
  BEZIER_SurfaceGetPoint(&got, &surface, 2, 1);
  EXPECT_EQ(got.z, 9.0f);
  EXPECT_EQ(surface.crossCurves[1].points[2].z, 9.0f);
  // Out-of-range indices change nothing.
  BEZIER_SurfaceSetPoint(&surface, 5, 0, &moved);
  BEZIER_SurfaceSetPoint(&surface, 0, 4, &moved);
  BezierPoint untouched{1, 1, 1};
  BEZIER_SurfaceGetPoint(&untouched, &surface, 9, 9);
  EXPECT_EQ(untouched.x, 1.0f);
}

// The first curve fixes the row length at 3 points, so those of 4 and 2 points each raise a box
// and leave the count at 1. A later fitting curve is still accepted, and the one after it finds
// the surface full.
TEST_F(BezierSurfaceTest, MisfitCurvesAndExtraCurvesAreRefused) {
  curves.reserve(8);
  BEZIER_SurfaceInit(&surface, 2);
  LogCapture log;
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}));
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(surface.curveCount, 1);
  EXPECT_EQ(log.boxes().size(), 2u);
  EXPECT_TRUE(log.contains("Number of curve points do not match with previous curves"));
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{0, 2, 0}, {1, 2, 0}, {2, 2, 0}}));
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{0, 3, 0}, {1, 3, 0}, {2, 3, 0}}));
  EXPECT_EQ(surface.curveCount, 2);
  EXPECT_TRUE(log.contains("BEZIER_SurfaceAddCurve: Can not add another curve"));
  BezierSurface empty{};
  BEZIER_SurfaceAddCurve(&empty, &curves[0]);
  EXPECT_TRUE(log.contains("You should call BEZIER_SurfaceInit first"));
  BEZIER_Surface(nullptr, &surface, 2, 2);
  EXPECT_TRUE(log.contains("BEZIER_Surface: You should get some memory first"));
}

TEST_F(BezierSurfaceTest, IncompleteSurfaceAndOneRowAreSafe) {
  curves.reserve(2);
  BEZIER_SurfaceInit(&surface, 3);
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{4, 5, 6}, {1, 0, 0}}));
  BezierPoint p{9, 9, 9};
  // Only one of three curves is present, so the point is overwritten with the origin rather than
  // left at 9.
  BEZIER_SurfacePoint(&p, &surface, 0.5f, 0.5f);
  EXPECT_EQ(p.x, 0.0f);
  BEZIER_SurfaceAddCurve(&surface, &MakeCurve({{4, 5, 6}, {1, 0, 0}}));
  BEZIER_SurfaceFree(&surface);
  BEZIER_SurfaceInit(&surface, 1);
  // The curve is reused after BEZIER_SurfaceFree: freeing a surface leaves the curves added to it
  // with their points.
  BEZIER_SurfaceAddCurve(&surface, &curves[0]);
  BezierPoint one[1];
  BEZIER_Surface(one, &surface, 1, 1);
  EXPECT_EQ(one[0].x, 4.0f);
}

}  // namespace
