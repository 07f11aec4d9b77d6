// PHYSICS scene and letter physics: the public functions, the walls, the
// inside test, one integration step worked by hand, the step gating on the
// tick count, a long run on the production's data, and start-ups that fail
// on bad data without leaving anything allocated.
#include "scenes/physics_local.h"
#include "guio/timeline.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "image/image.h"
#include "scenes/frame_art.h"
#include "scenes/frame_picture.h"
#include "tests/scenes/cubes_rig.h"
#include "tests/support/case_name.h"
#include "tests/support/public_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kNear = 1e-4f;

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = kNear) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A scene started on the production's data at 400 x 300.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before = MEM_GetStatistics();
    rig = std::make_unique<CubesRig>(400, 300);
    ASSERT_TRUE(PHYSICS_Init());
    state = PHYSICS_GetState();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    PHYSICS_Close();
    rig.reset();
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  }
  // One frame at `tick` milliseconds and `seconds` of sequencer time.
  void Frame(uint32_t tick, float seconds) {
    CubesRig::tick = tick;
    GUIO_Seconds = seconds;
    PHYSICS_MakeScene(0.0f);
  }
  MEM_Statistics before{};
  std::unique_ptr<CubesRig> rig;
  PHYSICS_State* state = nullptr;
};

// The wall z = 0 of a box below it: corners wound so that the normal is +z
// (pointing into the box), the triangle (0,0,0), (10,0,0), (0,10,0).
SOFTBODY_CollisionTriangle Floor() { return PHYSICS_Wall({0, 0, 0}, {10, 0, 0}, {0, 10, 0}); }

SOFTBODY_Particle Moving(Vector from, Vector to, Vector velocity, Vector acceleration) {
  SOFTBODY_Particle p{};
  p.previous = from;
  p.position = to;
  p.velocity = velocity;
  p.acceleration = acceleration;
  return p;
}

}  // namespace

TEST(PhysicsRegisterTest, EighteenFunctionsInTheirOrder) {
  CubesRig rig(64, 48, false);
  const char* expected[] = {"NOTHING", "dunorPHYSICS_MakeScene", "dunorPHYSICS_ON_OFF", "dunorPHYSICS_ROTATE",
                            "dunorPHYSICS_PosUpD", "dunorPHYSICS_PosDownD", "dunorPHYSICS_PosSetD",
                            "dunorPHYSICS_PosUpU", "dunorPHYSICS_PosDownU", "dunorPHYSICS_PosSetU",
                            "dunorPHYSICS_PosUpN", "dunorPHYSICS_PosDownN", "dunorPHYSICS_PosSetN",
                            "dunorPHYSICS_PosUpO", "dunorPHYSICS_PosDownO", "dunorPHYSICS_PosSetO",
                            "dunorPHYSICS_PosUpR", "dunorPHYSICS_PosDownR", "dunorPHYSICS_PosSetR"};
  GUIO_Init();
  PHYSICS_Register();
  std::vector<std::string> names = RegisteredPublicNames();
  GUIO_Close();
  EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(PhysicsTest, PositionFunctionsThroughTheRegistry) {
  GUIO_Init();
  PHYSICS_Register();
  struct Case {
    const char* name;
    float p;
    uint32_t letter;
    Vector offset;
  };
  const Case cases[] = {
      {"dunorPHYSICS_PosSetN", 0.0f, 2, {750, 750, 0}},
      {"dunorPHYSICS_PosUpO", 0.5f, 3, {375, 375, 130}},
      {"dunorPHYSICS_PosDownR", 1.0f, 4, {0, 0, 0}},
      {"dunorPHYSICS_PosDownR", 0.0f, 4, {750, 750, 520}},
      {"dunorPHYSICS_PosUpD", 1.0f, 0, {750, 750, -520}},
      {"dunorPHYSICS_PosDownU", 0.25f, 1, {562.5f, 562.5f, -195}},
      {"dunorPHYSICS_PosSetD", 0.0625f, 0, {750, 800, -520}},   // a quarter oscillation: sin = 1
      {"dunorPHYSICS_PosSetU", 0.1875f, 1, {750, 700, -260}},   // three quarters: sin = -1
      {"dunorPHYSICS_PosSetO", 0.125f, 3, {750, 750, 260}},     // half: sin = 0
  };
  for (const Case& c : cases) {
    const PublicFunction* f = GUIO_FindPublicFunction(c.name);
    ASSERT_NE(std::string(f->name), "NOTHING") << c.name;
    f->callback(c.p);
    SCOPED_TRACE(c.name);
    ExpectVector(state->letters[c.letter].offset, c.offset.x, c.offset.y, c.offset.z, 0.01f);
  }
  GUIO_Close();
}

TEST_F(PhysicsTest, OnOffTwiceRestoresAndLettersKeepTheirShapeWhileOff) {
  EXPECT_FALSE(state->physicsOn);
  PHYSICS_OnOff(0);
  EXPECT_TRUE(state->physicsOn);
  PHYSICS_OnOff(0);
  EXPECT_FALSE(state->physicsOn);
  // Off: frames go by, nothing moves.
  std::vector<Vector> start(state->letters[0].letter->vertices,
                            state->letters[0].letter->vertices + state->letters[0].letter->vertexCount);
  for (int i = 0; i < 10; ++i) Frame(1000 + 40 * i, 0.04f * i);
  for (size_t v = 0; v < start.size(); ++v) ExpectVector(state->letters[0].letter->vertices[v], start[v].x, start[v].y, start[v].z, 0.0f);
  // On: the letter falls from where it was.
  PHYSICS_OnOff(0);
  Frame(2000, 1.0f);
  Frame(2040, 1.04f);
  EXPECT_LT(state->letters[0].letter->vertices[0].z, start[0].z);
}

TEST_F(PhysicsTest, RotationStartsAtItsAnglesAndTurnsTwentyDegreesASecond) {
  Frame(1000, 3.0f);
  Matrix identity;
  MatrixIdentity(&identity);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(state->letters[0].rotation.m[i], identity.m[i]);  // rotation off: 0, 0, 0
  PHYSICS_Rotate(0);
  EXPECT_TRUE(state->rotationOn);
  struct Case {
    float seconds;
    float a;
  };
  for (const Case c : {Case{3.0f, 0.0f}, Case{4.0f, 20.0f}, Case{4.5f, 30.0f}, Case{6.0f, 60.0f}}) {
    Frame(1000, c.seconds);
    const float b = c.a + 1.5708106f, g = c.a + 3.141621f;
    EXPECT_FLOAT_EQ(state->angles[0], c.a);
    EXPECT_FLOAT_EQ(state->angles[1], b);
    EXPECT_FLOAT_EQ(state->angles[2], g);
    Matrix d, u, r;
    MatrixRotation(&d, c.a, b, g);
    MatrixRotation(&u, 1.2f * c.a, 1.3f * b, 1.2f * g);
    MatrixRotation(&r, -1.6f * c.a, -b, -1.5f * g);
    for (int i = 0; i < 12; ++i) {
      EXPECT_NEAR(state->letters[0].rotation.m[i], d.m[i], 1e-6f);
      EXPECT_NEAR(state->letters[1].rotation.m[i], u.m[i], 1e-6f);
      EXPECT_NEAR(state->letters[4].rotation.m[i], r.m[i], 1e-6f);
    }
    // Gravity inside the box is down seen from the turned frame.
    Vector g0;
    TransformPoint(&g0, state->letters[0].gravity, d);
    ExpectVector(g0, 0, 0, -1, 1e-5f);
  }
  // Off again: the angles stay where they were.
  PHYSICS_Rotate(0);
  Frame(1000, 9.0f);
  EXPECT_FLOAT_EQ(state->angles[0], 60.0f);
}

TEST_F(PhysicsTest, StepsAtMostOncePer25MillisecondsOfTheTickCount) {
  PHYSICS_OnOff(0);
  // (tick, steps) in order; the first frame steps at once (its start time lies
  // 27 ms ahead, and the unsigned difference wraps), ticks wrap around 2^32.
  struct Case {
    uint32_t tick;
    bool steps;
  };
  const Case cases[] = {{5000, true},  {5010, false}, {5024, false}, {5025, true},       {5025, false},
                        {5049, false}, {5050, true},  {5200, true},  {5201, false},      {0xFFFFFFF0u, true},
                        {0xFFFFFFFFu, false}, {8, false}, {9, true},  {9, false}};
  for (const Case& c : cases) {
    uint32_t steps = state->stepCount;
    Vector before = state->letters[2].body.particles[0].position;
    Frame(c.tick, 0.0f);
    EXPECT_EQ(state->stepCount, steps + (c.steps ? 1 : 0)) << c.tick;
    if (c.steps) {
      EXPECT_EQ(state->lastStep, c.tick);
    }
    const Vector& after = state->letters[2].body.particles[0].position;
    if (!c.steps) ExpectVector(after, before.x, before.y, before.z, 0.0f);
  }
}

TEST_F(PhysicsTest, LongRunStaysFiniteAndInsideTheBoxes) {
  // 4000 steps (one minute and forty seconds of the scene) with the boxes turning.
  PHYSICS_OnOff(0);
  PHYSICS_Rotate(0);
  const float wall = 0.5f * 160.0f * PHYSICS_BOX_SCALE, drawn = 0.5f * 160.0f;
  float worst = 0.0f;
  uint32_t out = 0;
  for (int i = 0; i < 4000; ++i) {
    Frame(1000 + 25u * i, 0.025f * i);
    for (const PHYSICS_Letter& l : state->letters) {
      for (uint32_t k = 0; k < l.body.count; ++k) {
        const SOFTBODY_Particle& p = l.body.particles[k];
        ASSERT_TRUE(Finite(p.position) && Finite(p.velocity)) << "step " << i;
        // Where the walls left it before this step's move: inside them.
        float before = std::max({std::fabs(p.previous.x), std::fabs(p.previous.y), std::fabs(p.previous.z)});
        ASSERT_LE(before, wall + 0.02f) << "step " << i;
        float now = std::max({std::fabs(p.position.x), std::fabs(p.position.y), std::fabs(p.position.z)});
        worst = std::max(worst, now);
        out += now > drawn;
      }
    }
  }
  // After its move a particle may stand past the walls by what the walls
  // take back at the next step; it stays within the drawn box but for a few
  // units at rare moments.
  EXPECT_LT(worst, drawn + 10.0f);
  EXPECT_LT(out, 4000u * 5);
}

namespace {

// The particles' positions moved back onto the rest shape as one rigid body
// (Horn's quaternion fit: the turn and shift that bring the rest positions
// closest to the current ones, undone), so that what is left is the letter's
// deformation, not its tumbling inside the box.
std::vector<Vector> Unturned(const std::vector<Vector>& rest, const SOFTBODY_Body& body) {
  const size_t n = rest.size();
  Vector r0{0, 0, 0}, p0{0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    const Vector& p = body.particles[i].position;
    r0 = {r0.x + rest[i].x / n, r0.y + rest[i].y / n, r0.z + rest[i].z / n};
    p0 = {p0.x + p.x / n, p0.y + p.y / n, p0.z + p.z / n};
  }
  double S[3][3] = {};
  for (size_t i = 0; i < n; ++i) {
    const Vector& p = body.particles[i].position;
    double a[3] = {rest[i].x - r0.x, rest[i].y - r0.y, rest[i].z - r0.z};
    double b[3] = {p.x - p0.x, p.y - p0.y, p.z - p0.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) S[r][c] += a[r] * b[c];
  }
  double N[4][4] = {
      {S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0]},
      {S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2]},
      {S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1]},
      {S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]}};
  double shift = 0;
  for (auto& row : N)
    for (double v : row) shift += std::fabs(v);
  double q[4] = {1, 0.1, 0.2, 0.3};
  for (int it = 0; it < 500; ++it) {  // the largest eigenvector, by powers of N + shift
    double next[4];
    for (int r = 0; r < 4; ++r) {
      next[r] = shift * q[r];
      for (int c = 0; c < 4; ++c) next[r] += N[r][c] * q[c];
    }
    double len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2] + next[3] * next[3]);
    for (int r = 0; r < 4; ++r) q[r] = next[r] / len;
  }
  // R turns rest into current; apply its transpose to the current offsets.
  double w = q[0], x = q[1], y = q[2], z = q[3];
  double R[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                    {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                    {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
  std::vector<Vector> out(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector& p = body.particles[i].position;
    double d[3] = {p.x - p0.x, p.y - p0.y, p.z - p0.z};
    double u[3];
    for (int c = 0; c < 3; ++c) u[c] = R[0][c] * d[0] + R[1][c] * d[1] + R[2][c] * d[2];
    out[i] = {float(u[0] + r0.x), float(u[1] + r0.y), float(u[2] + r0.z)};
  }
  return out;
}

// A letter's silhouette seen from the front of its box (the x-z plane, where
// the camera looks along the letter's y axis): which cells of a grid over
// [-half, half]² its triangles cover.
std::vector<uint8_t> Silhouette(const T3DObject& letter, const std::vector<Vector>& at, float half, int cells) {
  std::vector<uint8_t> grid(static_cast<size_t>(cells * cells), 0);
  const float cell = 2 * half / cells;
  for (uint32_t f = 0; f < letter.faceCount; ++f) {
    const Vector& a = at[letter.faces[f].a];
    const Vector& b = at[letter.faces[f].b];
    const Vector& c = at[letter.faces[f].c];
    float area = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
    if (std::fabs(area) < 1e-6f) continue;
    for (int row = 0; row < cells; ++row)
      for (int col = 0; col < cells; ++col) {
        float x = -half + (col + 0.5f) * cell, z = -half + (row + 0.5f) * cell;
        float d1 = ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x)) / area;
        float d2 = ((c.x - b.x) * (z - b.z) - (c.z - b.z) * (x - b.x)) / area;
        float d3 = ((a.x - c.x) * (z - c.z) - (a.z - c.z) * (x - c.x)) / area;
        if (d1 >= 0 && d2 >= 0 && d3 >= 0) grid[static_cast<size_t>(row * cells + col)] = 1;
      }
  }
  return grid;
}

// The share of the rest silhouette that the silhouette now still covers.
double Overlap(const std::vector<uint8_t>& rest, const std::vector<uint8_t>& now) {
  size_t both = 0, total = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    total += rest[i];
    both += rest[i] && now[i];
  }
  return total ? double(both) / total : 0.0;
}

}  // namespace

TEST_F(PhysicsTest, TheProductionsLettersKeepTheirShapeWithTheFullSpringFactor) {
  // The production's letters are small enough for the plain spring factor.
  for (const PHYSICS_Letter& l : state->letters) EXPECT_FLOAT_EQ(l.body.springFactor, PHYSICS_SPRING);
  constexpr float kHalf = 75.0f;
  constexpr int kCells = 60;
  std::vector<std::vector<Vector>> shapes;
  std::vector<std::vector<uint8_t>> rest;
  for (const PHYSICS_Letter& l : state->letters) {
    shapes.emplace_back(l.letter->vertices, l.letter->vertices + l.letter->vertexCount);
    rest.push_back(Silhouette(*l.letter, shapes.back(), kHalf, kCells));
  }
  // As in the production: the bodies wake, the boxes start turning 7.68 s
  // later; then two minutes, the shape taken every two seconds. A letter
  // may tumble in its box; what counts is how far it is bent out of shape:
  // its silhouette once the tumbling is undone against the rest shape's.
  PHYSICS_OnOff(0);
  double worst = 1.0;
  for (int i = 0; i < 5000; ++i) {
    if (i == 307) PHYSICS_Rotate(0);
    Frame(1000 + 25u * i, 0.025f * i);
    if (i % 80 != 79) continue;
    for (uint32_t k = 0; k < PHYSICS_LETTERS; ++k) {
      const PHYSICS_Letter& l = state->letters[k];
      double overlap = Overlap(rest[k], Silhouette(*l.letter, Unturned(shapes[k], l.body), kHalf, kCells));
      worst = std::min(worst, overlap);
      EXPECT_GE(overlap, 0.6) << "letter " << k << " after " << (i + 1) << " steps";
    }
  }
  std::printf("least overlap with the rest shape: %.3f\n", worst);
}

TEST_F(PhysicsTest, BoxesArePaintedAndLettersCentredInThem) {
  EXPECT_TRUE(rig->log.contains("Initializing LLETRES PHYSICS"));
  const uint32_t colours[PHYSICS_LETTERS] = {0x7F7F, 0xBFBF, 0xFFFF, 0xAFAF, 0x5F5F};
  for (uint32_t i = 0; i < PHYSICS_LETTERS; ++i) {
    const PHYSICS_Letter& l = state->letters[i];
    EXPECT_EQ(l.body.count, l.letter->vertexCount);
    for (uint32_t f = 0; f < l.box->faceCount; ++f) ASSERT_EQ(l.box->faces[f].colour, colours[i]) << i;
    Vector lo = l.letter->vertices[0], hi = lo;
    for (uint32_t v = 0; v < l.letter->vertexCount; ++v) {
      const Vector& p = l.letter->vertices[v];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    ExpectVector({lo.x + hi.x, lo.y + hi.y, lo.z + hi.z}, 0, 0, 0, 1e-3f);
    ExpectVector(l.gravity, 0, 0, -1, 0.0f);
    ExpectVector(l.offset, 0, 0, 0, 0.0f);
  }
}

TEST_F(PhysicsTest, SpringRowsGiveThePlainPairByPairResultBitForBit) {
  // A letter after a few hundred steps of falling and turning, particles
  // doubled onto one spot included.
  PHYSICS_OnOff(0);
  PHYSICS_Rotate(0);
  for (int i = 0; i < 300; ++i) Frame(1000 + 25u * i, 0.025f * i);
  for (PHYSICS_Letter& l : state->letters) {
    SOFTBODY_Body& body = l.body;
    body.particles[7].position = body.particles[3].position;
    std::vector<SOFTBODY_Particle> rows(body.particles, body.particles + body.count);
    std::vector<float> restRows(body.restLengths, body.restLengths + body.count * (body.count - 1) / 2);
    for (bool rest : {false, true}) {
      PHYSICS_UpdateSprings(&body, rest);
      std::vector<SOFTBODY_Particle> fast(body.particles, body.particles + body.count);
      std::vector<float> fastRest(body.restLengths, body.restLengths + restRows.size());
      std::copy(rows.begin(), rows.end(), body.particles);
      std::copy(restRows.begin(), restRows.end(), body.restLengths);
      PHYSICS_UpdateSpringsPlain(&body, rest);
      for (uint32_t i = 0; i < body.count; ++i) {
        ASSERT_EQ(std::memcmp(&fast[i].springSum, &body.particles[i].springSum, sizeof(Vector)), 0) << i;
        ASSERT_EQ(fast[i].pending, 1);
        ASSERT_EQ(body.particles[i].pending, 1);
      }
      ASSERT_EQ(std::memcmp(fastRest.data(), body.restLengths, restRows.size() * sizeof(float)), 0);
    }
  }
}

TEST_F(PhysicsTest, WallsAreTheBoxesShrunkWithNormalsInward) {
  for (const PHYSICS_Letter& l : state->letters) {
    for (const SOFTBODY_CollisionTriangle& w : l.walls) {
      for (const Vector& corner : {w.p0, w.p1, w.p2})
        for (float c : {corner.x, corner.y, corner.z}) EXPECT_NEAR(std::fabs(c), 68.0f, 1e-3f);
      EXPECT_NEAR(VectorLength(w.normal), 1.0f, 1e-5f);
      float inward = -(w.normal.x * w.centroid.x + w.normal.y * w.centroid.y + w.normal.z * w.centroid.z);
      EXPECT_NEAR(inward, 68.0f, 1e-3f);
    }
  }
}

TEST(PhysicsWallTest, DeflectsOnlyParticlesThatCrossWithinReach) {
  const SOFTBODY_CollisionTriangle floor = Floor();
  ExpectVector(floor.normal, 0, 0, 1);
  ExpectVector(floor.centroid, 10.0f / 3, 10.0f / 3, 0);
  struct Case {
    const char* what;
    Vector from, to;
    bool deflected;
    Vector hit;
  };
  const Case cases[] = {
      {"through the floor", {2, 2, 1}, {2, 2, -3}, true, {2, 2, 0}},
      {"slanted through the floor", {1, 1, 2}, {3, 3, -2}, true, {2, 2, 0}},
      {"moving away from the floor", {2, 2, -1}, {2, 2, 3}, false, {}},
      {"moving along the floor", {1, 1, 1}, {3, 3, 1}, false, {}},
      {"not moving", {2, 2, -1}, {2, 2, -1}, false, {}},
      {"starting farther than the reach", {2, 2, 5.5f}, {2, 2, -1}, false, {}},
      {"starting just within the reach", {2, 2, 4.9f}, {2, 2, -1}, true, {2, 2, 0}},
      {"crossing the plane outside the triangle", {8, 8, 1}, {8, 8, -1}, false, {}},
      {"above the floor all the way", {2, 2, 3}, {2, 2, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SOFTBODY_Particle p = Moving(c.from, c.to, {0, 0, -20}, {0, 0, -9.8f});
    PHYSICS_Collide(&p, &floor, 1, PHYSICS_REACH);
    if (c.deflected) {
      ExpectVector(p.position, c.hit.x, c.hit.y, c.hit.z);
      // Straight down against the normal: f = 2, a = (2a + 2n) / 2, v = (2v + 2n) / 4.
      ExpectVector(p.acceleration, 0, 0, -8.8f);
      ExpectVector(p.velocity, 0, 0, -9.5f);
    } else {
      ExpectVector(p.position, c.to.x, c.to.y, c.to.z, 0.0f);
      ExpectVector(p.velocity, 0, 0, -20, 0.0f);
      ExpectVector(p.acceleration, 0, 0, -9.8f, 0.0f);
    }
  }
}

TEST(PhysicsWallTest, SlantedResponseLeavesTheTangentialPart) {
  const SOFTBODY_CollisionTriangle floor = Floor();
  SOFTBODY_Particle p = Moving({1, 1, 1}, {3, 1, -1}, {6, 0, -8}, {0, 0, -9.8f});
  PHYSICS_Collide(&p, &floor, 1, PHYSICS_REACH);
  ExpectVector(p.position, 2, 1, 0);
  // v: f = -2·(-8)/10 = 1.6, v = (2v + 1.6n)/4 = (3, 0, -3.6).
  ExpectVector(p.velocity, 3, 0, -3.6f);
  // A velocity that already leaves the wall is kept: f <= 0.
  SOFTBODY_Particle q = Moving({1, 1, 1}, {3, 1, -1}, {0, 0, 5}, {0, 0, 2});
  PHYSICS_Collide(&q, &floor, 1, PHYSICS_REACH);
  ExpectVector(q.velocity, 0, 0, 5);
  ExpectVector(q.acceleration, 0, 0, 2);
  ExpectVector(q.position, 2, 1, 0);
}

TEST(PhysicsWallTest, ContainmentCatchesWhatTheWallsMiss) {
  const SOFTBODY_CollisionTriangle floor = Floor();
  // Came from farther than the reach: the wall lets it through, containment
  // puts it back on the plane and stops its way out.
  SOFTBODY_Particle p = Moving({2, 2, 8}, {2, 2, -3}, {1, 2, -40}, {0, 0, -9.8f});
  PHYSICS_Collide(&p, &floor, 1, PHYSICS_REACH);
  ExpectVector(p.position, 2, 2, -3, 0.0f);
  PHYSICS_Contain(&p, &floor, 1);
  ExpectVector(p.position, 2, 2, 0);
  ExpectVector(p.velocity, 1, 2, 0);
  // Inside, or a hair behind the plane: untouched.
  for (float z : {3.0f, 0.0f, -0.005f}) {
    SOFTBODY_Particle q = Moving({2, 2, 1}, {2, 2, z}, {0, 0, -1}, {});
    PHYSICS_Contain(&q, &floor, 1);
    ExpectVector(q.position, 2, 2, z, 0.0f);
    ExpectVector(q.velocity, 0, 0, -1, 0.0f);
  }
}

TEST(PhysicsInsideTest, AngleSumIsAFullTurnOnlyInsideTheTriangle) {
  const Vector a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0};
  struct Case {
    Vector h;
    bool inside;
  };
  const Case cases[] = {
      {{10.0f / 3, 10.0f / 3, 0}, true}, {{1, 1, 0}, true},   {{8.9f, 1, 0}, true},   {{5, 0, 0}, true},
      {{5, 5, 0}, true},                 {{0, 5, 0}, true},   {{-0.1f, 5, 0}, false}, {{6, 6, 0}, false},
      {{5, -1, 0}, false},               {{20, 20, 0}, false}, {{2, 2, 3}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(PHYSICS_Inside(k.h, a, b, c), k.inside) << k.h.x << " " << k.h.y << " " << k.h.z;
}

TEST(PhysicsBodyTest, OneIntegrationStepWorkedByHand) {
  // Two particles 10 apart; the second moved to 12: each spring is stretched by 2.
  const Vector vertices[2] = {{0, 0, 0}, {10, 0, 0}};
  SOFTBODY_Body body{};
  ASSERT_TRUE(PHYSICS_BuildBody(&body, vertices, 2));
  EXPECT_FLOAT_EQ(body.springFactor, 0.6f);
  EXPECT_EQ(body.particles[0].neighbourCount, 1);
  EXPECT_EQ(body.restLengths[0], 10.0f);
  body.particles[1].position = {12, 0, 0};
  PHYSICS_UpdateSprings(&body, false);
  ExpectVector(body.particles[0].springSum, 2, 0, 0);
  ExpectVector(body.particles[1].springSum, -2, 0, 0);
  EXPECT_EQ(body.particles[0].pending, 1);
  body.particles[0].velocity = {1, 0, 0};
  body.particles[0].acceleration = {0, 0, -9.8f};
  body.particles[1].velocity = {0, 2, 0};
  body.particles[1].acceleration = {0, 0, -9.8f};
  PHYSICS_Integrate(&body);
  // v = 0.996·v + 0.5·a + 0.6·S; movement v·0.08.
  ExpectVector(body.particles[0].velocity, 0.996f + 1.2f, 0, -4.9f);
  ExpectVector(body.particles[0].displacement, 2.196f * 0.08f, 0, -4.9f * 0.08f);
  ExpectVector(body.particles[0].position, 0.17568f, 0, -0.392f);
  ExpectVector(body.particles[1].velocity, -1.2f, 1.992f, -4.9f);
  ExpectVector(body.particles[1].position, 12 - 0.096f, 0.15936f, -0.392f);
  EXPECT_EQ(body.particles[0].pending, 0);
  EXPECT_EQ(body.particles[1].visited, 1);
  PHYSICS_FreeBody(&body);
}

TEST(PhysicsBodyTest, FixedParticlesAreNeitherMovedNorQueued) {
  const Vector vertices[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  SOFTBODY_Body body{};
  ASSERT_TRUE(PHYSICS_BuildBody(&body, vertices, 3));
  for (uint32_t i = 0; i < 3; ++i) body.particles[i].acceleration = {0, 0, -10};
  body.particles[1].fixed = 1;
  PHYSICS_Integrate(&body);
  EXPECT_LT(body.particles[0].position.z, 0.0f);
  ExpectVector(body.particles[1].position, 10, 0, 0, 0.0f);
  EXPECT_LT(body.particles[2].position.z, 0.0f);
  // A fixed first particle stops the whole step.
  PHYSICS_UpdateSprings(&body, false);
  body.particles[0].fixed = 1;
  Vector third = body.particles[2].position;
  PHYSICS_Integrate(&body);
  ExpectVector(body.particles[2].position, third.x, third.y, third.z, 0.0f);
  PHYSICS_FreeBody(&body);
}

TEST(PhysicsBodyTest, ParticlesOnOneSpotNeverTurnIntoNumbersThatAreNot) {
  const Vector vertices[3] = {{1, 1, 1}, {1, 1, 1}, {4, 5, 1}};
  SOFTBODY_Body body{};
  ASSERT_TRUE(PHYSICS_BuildBody(&body, vertices, 3));
  EXPECT_EQ(body.restLengths[0], 0.0f);
  for (int step = 0; step < 50; ++step) {
    for (uint32_t i = 0; i < 3; ++i) body.particles[i].acceleration = {0, 0, -9.8f};
    PHYSICS_Integrate(&body);
    PHYSICS_UpdateSprings(&body, false);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(Finite(body.particles[i].position) && Finite(body.particles[i].springSum));
  }
  PHYSICS_FreeBody(&body);
}

TEST(PhysicsBodyTest, SpringFactorKeepsLargeLettersStable) {
  struct Case {
    uint32_t count;
    float factor;
  };
  for (const Case c : {Case{0, 0.6f}, Case{2, 0.6f}, Case{36, 0.6f}, Case{37, 1.728f / (0.08f * 37)},
                       Case{200, 1.728f / 16.0f}, Case{1999, 1.728f / (0.08f * 1999)}})
    EXPECT_FLOAT_EQ(PHYSICS_SpringFactor(c.count), c.factor) << c.count;
}

TEST(PhysicsBodyTest, LargeLettersStaySoundWithTheirSpringFactor) {
  // A ball of 120 particles dropped in a box of side 160 (walls at 68).
  std::vector<Vector> ball;
  for (int i = 0; i < 120; ++i) {
    float t = 2.399963f * i, z = 1.0f - 2.0f * (i + 0.5f) / 120;
    float r = std::sqrt(1 - z * z);
    ball.push_back({30 * r * std::cos(t), 30 * r * std::sin(t), 30 * z});
  }
  auto run = [&](float factor) {
    PHYSICS_Letter l{};
    const float h = 68;
    Vector c[8];
    for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 12; ++f) {
      const int* q = quads[f / 2];
      l.walls[f] = f % 2 ? PHYSICS_Wall(c[q[0]], c[q[3]], c[q[2]]) : PHYSICS_Wall(c[q[0]], c[q[2]], c[q[1]]);
    }
    EXPECT_TRUE(PHYSICS_BuildBody(&l.body, ball.data(), static_cast<uint32_t>(ball.size())));
    if (factor > 0) l.body.springFactor = factor;
    float fastest = 0;
    for (int step = 0; step < 1500; ++step) {
      Vector g = {0.3f * std::sin(0.01f * step), 0.2f * std::cos(0.013f * step), -1};
      PHYSICS_Step(&l, g);
      for (uint32_t i = 0; i < l.body.count; ++i) {
        float moved = VectorLength(l.body.particles[i].displacement);
        fastest = std::isfinite(moved) ? std::max(fastest, moved) : INFINITY;
      }
    }
    PHYSICS_FreeBody(&l.body);
    return fastest;
  };
  // With the factor for 120 particles no move is longer than a fraction of the box...
  EXPECT_LT(run(0.0f), 30.0f);
  // ...while the plain factor makes the stiffest motion overshoot and grow.
  EXPECT_GT(run(PHYSICS_SPRING), 160.0f);
}

namespace {

// The production's scene with one change.
using Change = void (*)(T3DW_Scene* scene);

T3DW_Object* Named(T3DW_Scene* scene, const char* name) {
  for (T3DW_Object& o : scene->objects)
    if (o.name == name) return &o;
  return nullptr;
}

void Drop(T3DW_Scene* scene, const char* name) {
  auto& objects = scene->objects;
  objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const T3DW_Object& o) { return o.name == name; }),
                objects.end());
}

void AddVertices(T3DW_Object* o, size_t count) {
  while (count--) o->vertices.push_back({0, 0, 0});
}

struct BadScene {
  const char* what;
  Change change;
  const char* error;  // a fragment of the one error
};

const BadScene kBadScenes[] = {
    {"no letter R", [](T3DW_Scene* s) { Drop(s, "R"); }, "Object R not found"},
    {"no letter D", [](T3DW_Scene* s) { Drop(s, "D"); }, "Object D not found"},
    {"no box N", [](T3DW_Scene* s) { Drop(s, "BoxN"); }, "Object BoxN not found"},
    {"no box R", [](T3DW_Scene* s) { Drop(s, "BoxR"); }, "Object BoxR not found"},
    {"no camera", [](T3DW_Scene* s) { s->cameras.clear(); }, "has no camera"},
    {"a box of 13 faces",
     [](T3DW_Scene* s) {
       T3DW_Object* box = Named(s, "BoxU");
       box->faces.push_back(box->faces[0]);
     },
     "Box BoxU has 8 vertices and 13 faces"},
    {"a box of 11 faces", [](T3DW_Scene* s) { Named(s, "BoxO")->faces.pop_back(); }, "Box BoxO has 8 vertices and 11 faces"},
    {"a box of 51 vertices", [](T3DW_Scene* s) { AddVertices(Named(s, "BoxD"), 43); }, "Box BoxD has 51 vertices"},
    {"a letter of 4096 vertices",
     [](T3DW_Scene* s) {
       T3DW_Object* n = Named(s, "N");
       AddVertices(n, PHYSICS_MAX_LETTER_VERTICES + 1 - n->vertices.size());
     },
     "Letter N has 4096 vertices"},
};

class PhysicsBadSceneTest : public ::testing::TestWithParam<BadScene> {};

}  // namespace

TEST_P(PhysicsBadSceneTest, StartFailsWithOneErrorAndNothingTaken) {
  MEM_Statistics before = MEM_GetStatistics();
  {
    CubesRig rig(400, 300);
    T3DW_Scene scene = CubesRig::Scene();
    GetParam().change(&scene);
    rig.WriteScene(scene);
    rig.log.clear();
    EXPECT_FALSE(PHYSICS_Init());
    EXPECT_EQ(PHYSICS_GetState(), nullptr);
    ASSERT_EQ(rig.log.boxes().size(), 1u) << rig.log.text();
    EXPECT_NE(rig.log.boxes()[0].text.find(GetParam().error), std::string::npos) << rig.log.boxes()[0].text;
    PHYSICS_MakeScene(0.0f);  // does nothing
  }
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}

INSTANTIATE_TEST_SUITE_P(Data, PhysicsBadSceneTest, ::testing::ValuesIn(kBadScenes),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(PhysicsStartTest, MissingFilesFailAndReleaseWhatWasTaken) {
  MEM_Statistics before = MEM_GetStatistics();
  {
    CubesRig rig(400, 300, false);
    rig.WriteBackdrop();
    EXPECT_FALSE(PHYSICS_Init());  // no scene file
    EXPECT_TRUE(rig.log.contains("Could not load T3D file: cubs\\dun.t3d"));
  }
  {
    CubesRig rig(400, 300, false);
    rig.WriteScene(CubesRig::Scene());
    EXPECT_FALSE(PHYSICS_Init());  // no picture
    EXPECT_EQ(PHYSICS_GetState(), nullptr);
    EXPECT_TRUE(rig.log.contains("Freeing T3D scene!"));
  }
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}

TEST(PhysicsStartTest, ALetterOfMoreThan1999VerticesMovesOnlyItsFirst1999) {
  CubesRig rig(64, 48);
  T3DW_Scene scene = CubesRig::Scene();
  T3DW_Object* o = Named(&scene, "O");
  AddVertices(o, 2001 - o->vertices.size());
  rig.WriteScene(scene);
  ASSERT_TRUE(PHYSICS_Init());
  EXPECT_TRUE(rig.log.contains("Letter O has 2001 vertices: only the first 1999 move"));
  EXPECT_TRUE(rig.log.boxes().empty());
  PHYSICS_State* state = PHYSICS_GetState();
  const SOFTBODY_Body& body = state->letters[3].body;
  ASSERT_EQ(body.count, 2001u);
  std::vector<Vector> start(body.count);
  for (uint32_t i = 0; i < body.count; ++i) start[i] = body.particles[i].position;
  PHYSICS_OnOff(0);
  PHYSICS_MakeScene(0.0f);
  for (uint32_t i : {0u, 1u, 1000u, 1998u}) EXPECT_NE(body.particles[i].position.z, start[i].z) << i;
  for (uint32_t i : {1999u, 2000u}) ExpectVector(body.particles[i].position, start[i].x, start[i].y, start[i].z, 0.0f);
  PHYSICS_Close();
}

TEST(PhysicsStartTest, StartsAtAnyFrameSizeAndDrawsTheRowAndTheLineUp) {
  for (auto [w, h] : {std::pair{400, 300}, std::pair{1920, 1080}, std::pair{320, 200}}) {
    SCOPED_TRACE(w);
    CubesRig rig(w, h);
    TImage* picture = ART_LoadBackdrop("fons\\fons2.jpg", "fons\\fons2_wide.jpg", 32);
    ASSERT_NE(picture, nullptr);
    std::vector<uint32_t> background(reinterpret_cast<uint32_t*>(picture->bits),
                                     reinterpret_cast<uint32_t*>(picture->bits) + size_t(w) * h);
    IMAGE_Free(picture);
    rig.log.clear();
    ASSERT_TRUE(PHYSICS_Init());
    EXPECT_EQ(rig.log.contains("Resampling fons\\fons2_wide.jpg"), w != 400 || h != 300);
    PHYSICS_OnOff(0);
    PHYSICS_MakeScene(0.0f);
    std::vector<uint32_t> row = rig.Pixels();
    // The row covers the middle band of the frame and leaves the corners alone.
    size_t changed = 0, band = 0;
    for (int y = h * 9 / 20; y < h * 13 / 20; ++y)
      for (int x = w / 10; x < w * 9 / 10; ++x, ++band) changed += row[size_t(y) * w + x] != background[size_t(y) * w + x];
    EXPECT_GT(changed, band * 8 / 10);
    // The line-up: the boxes farther away, one above the other from the lower
    // left, each still drawn, the corners still the background.
    for (uint32_t letter = 0; letter < PHYSICS_LETTERS; ++letter) PHYSICS_PosSet(letter, 0.0f);
    PHYSICS_MakeScene(0.0f);
    std::vector<uint32_t> lineUp = rig.Pixels();
    size_t drawn[3] = {0, 0, 0};  // lower, middle and upper third of the frame
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) drawn[y * 3 / h] += lineUp[size_t(y) * w + x] != background[size_t(y) * w + x];
    for (size_t third : drawn) EXPECT_GT(third, size_t(w) * h / 800);
    EXPECT_LT(drawn[0] + drawn[1] + drawn[2], changed);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
      EXPECT_EQ(row[size_t(y) * w + x], background[size_t(y) * w + x]);
      EXPECT_EQ(lineUp[size_t(y) * w + x], background[size_t(y) * w + x]);
    }
    PHYSICS_Close();
    EXPECT_TRUE(rig.log.boxes().empty());
  }
}
