// Pipeline objects: the clipper's plane cases and hysteresis, the frustum in
// object space, the z-order buffer's order and capacity, and the
// transformation buffer's done bits.
#include "render/clipper.h"
#include "scene3d/fastmath.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/zorder.h"
#include "scene3d/matrix.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// A clipper with one plane z >= 0 (normal (0, 0, 1), distance 0) enabled.
class ClipperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipper.planeSet.planeCount = 1;
    clipper.planeSet.planes[0] = Plane{{0, 0, 1}, 0};
    clipper.planeMask = 1;
  }
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(ClipperTest, ConstructorAllocatesAndLogs) {
  LogCapture log;
  Vector given[32];
  TW3D_TriangleClipper c(given, nullptr, nullptr, nullptr);
  EXPECT_EQ(c.vertexBuffer1, given);
  EXPECT_EQ(c.ownership, uint32_t(TW3D_V1_GIVEN | TW3D_V2_OWN | TW3D_I1_OWN | TW3D_I2_OWN));
  EXPECT_TRUE(log.contains("Initializing TW3D_TriangleClipper"));
  EXPECT_TRUE(log.contains("v1: "));
}

TEST_F(ClipperTest, InsideTriangleIsUntouched) {
  // -0.000001 counts as inside.
  const Vector t[3] = {{0, 0, 1}, {1, 0, -0.000001f}, {0, 1, 5}};
  EXPECT_EQ(clipper.Clip(t, 3), 1);
  EXPECT_EQ(clipper.vertices, t);
  EXPECT_EQ(clipper.vertexCount, 3u);
}

TEST_F(ClipperTest, OutsideTriangleIsGone) {
  const Vector t[3] = {{0, 0, -1}, {1, 0, 0.0000009f}, {0, 1, -5}};
  EXPECT_EQ(clipper.Clip(t, 3), 0);
}

TEST_F(ClipperTest, EmptyMaskReturnsAtOnce) {
  clipper.planeMask = 0;
  const Vector t[3] = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
  EXPECT_EQ(clipper.Clip(t, 3), 1);
}

TEST_F(ClipperTest, OneVertexOutGivesAQuadrilateral) {
  const Vector t[3] = {{0, 0, 2}, {4, 0, -2}, {0, 4, 2}};
  ASSERT_EQ(clipper.Clip(t, 3), -1);
  ASSERT_EQ(clipper.vertexCount, 4u);
  // Edge 0-1 meets the plane at (2, 0, 0), edge 1-2 at (2, 2, 0).
  const Vector want[4] = {{2, 0, 0}, {2, 2, 0}, {0, 4, 2}, {0, 0, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(clipper.vertices[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].z, want[i].z) << i;
  }
}

TEST_F(ClipperTest, TwoVerticesOutGiveASmallerTriangle) {
  const Vector t[3] = {{0, 0, 2}, {4, 0, -2}, {0, 4, -2}};
  ASSERT_EQ(clipper.Clip(t, 3), -1);
  ASSERT_EQ(clipper.vertexCount, 3u);
  const Vector want[3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(clipper.vertices[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].z, want[i].z) << i;
  }
}

TEST_F(ClipperTest, HairOutsideVertexIsDroppedWithoutIntersection) {
  // Vertex 1 at -0.0000005 follows the inside vertex 0: it is not output and
  // starts no crossing, so the result is vertex 2, the two crossings of the
  // far-out vertex 3, and vertex 0 (a plain clip would give six vertices).
  const Vector t[4] = {{0, 0, 1}, {1, 0, -0.0000005f}, {2, 1, 1}, {1, 2, -1}};
  ASSERT_EQ(clipper.Clip(t, 4), -1);
  ASSERT_EQ(clipper.vertexCount, 4u);
  const Vector want[4] = {{2, 1, 1}, {1.5f, 1.5f, 0}, {0.5f, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(clipper.vertices[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(clipper.vertices[i].z, want[i].z) << i;
  }
}

TEST_F(ClipperTest, BoxOfSixPlanesKeepsTheInside) {
  // Planes |x| <= 1, |y| <= 1, |z| <= 1; a large triangle through the box.
  const Plane box[6] = {{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}, {{0, 1, 0}, -1},
                        {{0, -1, 0}, -1}, {{0, 0, 1}, -1}, {{0, 0, -1}, -1}};
  clipper.planeSet.planeCount = 6;
  std::memcpy(clipper.planeSet.planes, box, sizeof(box));
  clipper.planeMask = 0x3F;
  const Vector t[3] = {{-5, -4, 0.2f}, {6, -3, -0.3f}, {0, 7, 0.1f}};
  ASSERT_EQ(clipper.Clip(t, 3), -1);
  EXPECT_GE(clipper.vertexCount, 3u);
  EXPECT_LE(clipper.vertexCount, 9u);
  for (uint32_t i = 0; i < clipper.vertexCount; ++i) {
    EXPECT_LE(std::abs(clipper.vertices[i].x), 1.0001f);
    EXPECT_LE(std::abs(clipper.vertices[i].y), 1.0001f);
  }
}

TEST(FrustumTest, IdentityGivesTheCameraFrustum) {
  FASTMATH_Init();
  View3D* view = VIEW3D_Create(640, 480, 320, 240, 1.0f, 10000.0f, 75.0f, 1.0f);
  ASSERT_NE(view, nullptr);
  VIEW3D_SetCurrent(view);
  Matrix identity;
  MatrixIdentity(&identity);
  TW3D_PlaneSet set{};
  FrustumToObjectSpace(&set, identity);
  EXPECT_EQ(set.planeCount, 6u);
  EXPECT_EQ(set.eye.x, 0.0f);
  EXPECT_EQ(set.eye.z, 0.0f);
  // The plane routine's normals are unit to within its one Newton step (about
  // 1 %); the planes themselves are exact: near z = 1, far z = 10000.
  EXPECT_EQ(set.planes[4].normal.x, 0.0f);
  EXPECT_EQ(set.planes[4].normal.y, 0.0f);
  EXPECT_NEAR(set.planes[4].normal.z, 1.0f, 0.02f);
  EXPECT_NEAR(set.planes[4].distance / set.planes[4].normal.z, 1.0f, 1e-5f);
  EXPECT_NEAR(set.planes[5].normal.z, -1.0f, 0.02f);
  EXPECT_NEAR(set.planes[5].distance / set.planes[5].normal.z, 10000.0f, 0.01f);
  // Every normal points into the frustum: a point on the axis is inside all
  // six, points beyond each side are outside that plane.
  auto dist = [&](int j, Vector p) {
    const Plane& q = set.planes[j];
    return p.x * q.normal.x + p.y * q.normal.y + p.z * q.normal.z - q.distance;
  };
  for (int j = 0; j < 6; ++j) EXPECT_GT(dist(j, {0, 0, 100}), 0.0f) << j;
  EXPECT_LT(dist(0, {-200, 0, 100}), 0.0f);  // left
  EXPECT_LT(dist(1, {0, 200, 100}), 0.0f);   // top
  EXPECT_LT(dist(2, {200, 0, 100}), 0.0f);   // right
  EXPECT_LT(dist(3, {0, -200, 100}), 0.0f);  // bottom
  EXPECT_LT(dist(4, {0, 0, 0.5f}), 0.0f);    // near
  EXPECT_LT(dist(5, {0, 0, 20000}), 0.0f);   // far
  // An object 50 units in front of the camera sees the eye at z = -50.
  Matrix moved;
  MatrixTranslation(&moved, 0, 0, 50);
  FrustumToObjectSpace(&set, moved);
  EXPECT_NEAR(set.eye.z, -50.0f, 1e-4f);
  EXPECT_NEAR(set.planes[4].distance / set.planes[4].normal.z, -49.0f, 1e-3f);
  VIEW3D_Free(view);
}

// Triangle routine for the z-order tests: records the id stored in its record.
std::vector<int> flushed;
void RecordId(const void* record) {
  int id;
  std::memcpy(&id, record, sizeof(id));
  flushed.push_back(id);
}

TEST(ZOrderTest, FlushRunsFarthestFirstAndLaterAmongEquals) {
  TW3D_BufferZOrder buffer(100, 100 * 64);
  const float keys[] = {5, 1, 9, 5, 3, 9, 0.5f};
  for (int id = 0; id < 7; ++id) ASSERT_TRUE(buffer.Append(RecordId, &id, sizeof(id), keys[id]));
  flushed.clear();
  buffer.Flush();
  EXPECT_EQ(flushed, (std::vector<int>{5, 2, 3, 0, 4, 1, 6}));
  EXPECT_EQ(buffer.recordCount, 7u);
  // Records start on 64-byte boundaries.
  for (uint32_t i = 0; i < buffer.recordCount; ++i)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.nodes[i].record) % 64, 0u);
  // Flush does not reset; Reset followed by Flush draws nothing.
  flushed.clear();
  buffer.Flush();
  EXPECT_EQ(flushed.size(), 7u);
  buffer.Reset();
  flushed.clear();
  buffer.Flush();
  EXPECT_TRUE(flushed.empty());
}

// Flush order of a key sequence, threaded by the sort or by the tree.
std::vector<int> FlushOrder(const std::vector<float>& keys, bool tree) {
  TW3D_BufferZOrder buffer(static_cast<uint32_t>(keys.size()) + 1, static_cast<uint32_t>(keys.size() + 1) * 64);
  buffer.useTree = tree;
  for (int id = 0; id < static_cast<int>(keys.size()); ++id)
    EXPECT_TRUE(buffer.Append(RecordId, &id, sizeof(id), keys[static_cast<size_t>(id)]));
  flushed.clear();
  buffer.Flush();
  return flushed;
}

// Key sequences of the kinds meshes give: random, in order either way (the
// tree's worst case), few distinct values, runs of equal keys, and values
// near the ends of the float range.
std::vector<std::vector<float>> KeySequences() {
  std::mt19937 random(17);
  std::vector<std::vector<float>> all;
  for (int n : {1, 2, 3, 7, 64, 300, 2000}) {
    std::vector<float> uniform, rising, falling, few, runs, wide;
    std::uniform_real_distribution<float> depth(1.0f, 10000.0f);
    for (int i = 0; i < n; ++i) {
      uniform.push_back(depth(random));
      rising.push_back(50.0f + 0.01f * static_cast<float>(i));
      falling.push_back(90.0f - 0.01f * static_cast<float>(i));
      few.push_back(static_cast<float>(random() % 4));
      runs.push_back(static_cast<float>(i / 5) * 0.5f + static_cast<float>(random() % 2));
      const float extremes[] = {0.0f, -0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, -7.5f, 7.5f};
      wide.push_back(extremes[random() % 10]);
    }
    for (auto* keys : {&uniform, &rising, &falling, &few, &runs, &wide}) all.push_back(*keys);
  }
  return all;
}

TEST(ZOrderTest, SortedDrawListIsExactlyTheTreeOrder) {
  for (const std::vector<float>& keys : KeySequences()) {
    std::vector<int> sorted = FlushOrder(keys, false), tree = FlushOrder(keys, true);
    ASSERT_EQ(sorted, tree) << keys.size() << " keys";
    // And that order is: larger keys first, the later of equal keys first.
    std::vector<int> expected(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) expected[i] = static_cast<int>(keys.size() - 1 - i);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
    EXPECT_EQ(tree, expected);
  }
}

TEST(ZOrderTest, NaNKeysKeepTheTreeOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const std::vector<float>& keys :
       {std::vector<float>{5, nan, 1, 9, nan, 5, 3}, std::vector<float>{nan, nan, 2, 1}, std::vector<float>{1, 2, nan}})
    EXPECT_EQ(FlushOrder(keys, false), FlushOrder(keys, true));
}

TEST(ZOrderTest, AppendingAfterAFlushDrawsEverythingInOrder) {
  for (bool tree : {false, true}) {
    TW3D_BufferZOrder buffer(10, 640);
    buffer.useTree = tree;
    const float keys[] = {2, 8, 5, 8, 1};
    for (int id = 0; id < 3; ++id) buffer.Append(RecordId, &id, sizeof(id), keys[id]);
    flushed.clear();
    buffer.Flush();
    EXPECT_EQ(flushed, (std::vector<int>{1, 2, 0}));
    for (int id = 3; id < 5; ++id) buffer.Append(RecordId, &id, sizeof(id), keys[id]);
    flushed.clear();
    buffer.Flush();
    EXPECT_EQ(flushed, (std::vector<int>{3, 1, 2, 0, 4})) << tree;
    EXPECT_EQ(buffer.first->key, 8.0f);
    EXPECT_EQ(buffer.last->key, 1.0f);
  }
}

TEST(ZOrderTest, FullBufferDropsWithOneLogLinePerFrame) {
  struct Case { uint32_t nodes, memory, fits; };
  for (Case c : {Case{3, 64 * 10, 3}, Case{10, 64 * 2, 2}, Case{10, 64 * 2 + 7, 2}}) {
    TW3D_BufferZOrder buffer(c.nodes, c.memory);
    LogCapture log;
    for (int id = 0; id < 6; ++id)
      EXPECT_EQ(buffer.Append(RecordId, &id, sizeof(id), float(id)), uint32_t(id) < c.fits);
    EXPECT_EQ(buffer.recordCount, c.fits);
    size_t full = 0;
    for (const auto& line : log.lines()) full += line.find("buffer full") != std::string::npos;
    EXPECT_EQ(full, 1u);
    EXPECT_TRUE(log.boxes().empty());
    flushed.clear();
    buffer.Flush();
    EXPECT_EQ(flushed.size(), c.fits);
    buffer.Reset();
    int id = 42;
    EXPECT_TRUE(buffer.Append(RecordId, &id, sizeof(id), 1.0f));
  }
}

TEST(TransformationBufferTest, DoneBitsAreWordsAndResetClearsThem) {
  LogCapture log;
  TW3D_TransformationBuffer buffer(8, 4);  // 2 bytes of bits, read as a word
  EXPECT_TRUE(log.contains("Entries: 8 (4)"));
  for (uint32_t i = 0; i < 8; ++i) EXPECT_FALSE(buffer.IsDone(i));
  buffer.SetDone(3);
  buffer.SetDone(7);
  EXPECT_TRUE(buffer.IsDone(3));
  EXPECT_EQ(buffer.doneBits[0], (1u << 3) | (1u << 7));
  buffer.Reset(8);
  EXPECT_EQ(buffer.doneBits[0], 0u);
  buffer.Reset(1000000);  // more than it holds: clears what it has
  EXPECT_EQ(buffer.Entry(5) - buffer.Entry(0), 20);
}

}  // namespace
