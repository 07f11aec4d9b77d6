// Scene evaluation: object matrices through a three-level hierarchy with an
// animated parent, the cache, pivots, sampled tracks, loop flags and cameras.
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "tests/scene3d/scene_fixture.h"

#include <cmath>
#include <memory>

namespace {

const float kHalfRoot = std::sqrt(0.5f);

void ExpectPoint(const Matrix& m, Vector p, float x, float y, float z) {
  Vector out;
  TransformPoint(&out, p, m);
  EXPECT_NEAR(out.x, x, 1e-4f);
  EXPECT_NEAR(out.y, y, 1e-4f);
  EXPECT_NEAR(out.z, z, 1e-4f);
}

class EvaluateTest : public SceneTest {
 protected:
  void TearDown() override {
    scene.reset();
    SceneTest::TearDown();
  }
  void Load(const T3DW_Scene& s) { ASSERT_TRUE(scene->Load(Save(s).c_str(), "")); }
  Matrix ObjectAt(const char* name, float frame, uint32_t loop = SPLINE_LOOP_SCENE) {
    Matrix m = {};
    scene->GetObjectMatrix(&m, name, frame, loop);
    return m;
  }

  std::unique_ptr<T3DScene> scene = std::make_unique<T3DScene>();
};

// P moves from (0,0,0) at frame 0 to (10,0,0) at frame 10; C (child of P) stands
// at (0,2,0) turned a quarter about z and scaled 2, with a pivot moving by
// (1,0,0); G (child of C) stands at (0,0,3). Static matrices are translations
// by 100, 200 and 300 along x.
T3DW_Scene Hierarchy() {
  T3DW_Scene s;
  T3DW_Object p = Triangle("P");
  p.positionTrack = {VertexKey(0, 0), VertexKey(10, 10)};
  p.matrix[3] = 100;
  T3DW_Object c = Triangle("C", 0);
  c.position[1] = 2;
  c.rotation[0] = kHalfRoot;
  c.rotation[3] = kHalfRoot;
  c.scale[0] = c.scale[1] = c.scale[2] = 2;
  c.pivot[3] = 1;
  c.matrix[3] = 200;
  T3DW_Object g = Triangle("G", 1);
  g.position[2] = 3;
  g.matrix[3] = 300;
  s.objects = {p, c, g};
  return s;
}

TEST_F(EvaluateTest, ChildOfAnAnimatedParentMovesWithIt) {
  Load(Hierarchy());
  Matrix c = ObjectAt("C", 5);
  // (0,0,0): pivot (1,0,0), scale (2,0,0), turn (0,2,0), place (0,4,0), parent (5,4,0).
  ExpectPoint(c, {0, 0, 0}, 5, 4, 0);
  ExpectPoint(c, {0, 1, 0}, 3, 4, 0);
  // The pivot of C is not applied to G: P × C × G × pivot(G).
  Matrix g = ObjectAt("G", 5);
  ExpectPoint(g, {0, 0, 0}, 5, 2, 6);
  ExpectPoint(g, {1, 0, 0}, 5, 4, 6);
  ExpectPoint(ObjectAt("G", 7.5f), {0, 0, 0}, 7.5f, 2, 6);
}

TEST_F(EvaluateTest, FrameZeroShowsTheStaticPose) {
  Load(Hierarchy());
  for (const char* name : {"P", "C", "G"}) {
    Matrix m = ObjectAt(name, 0);
    EXPECT_EQ(m.m[0], 1.0f) << name;
  }
  EXPECT_EQ(ObjectAt("P", 0).m[3], 100.0f);
  EXPECT_EQ(ObjectAt("G", 0).m[3], 300.0f);
  EXPECT_EQ(ObjectAt("G", -3).m[3], 300.0f);
  EXPECT_NEAR(ObjectAt("P", 0.5f).m[3], 0.5f, 1e-5f);  // the tracks from just above 0
}

TEST_F(EvaluateTest, StillObjectsAlwaysUseTheStaticMatrix) {
  T3DW_Scene s;
  T3DW_Object still = Triangle("Still");
  still.matrix[7] = 42;
  s.objects = {still};
  Load(s);
  EXPECT_EQ(ObjectAt("Still", 33).m[7], 42.0f);
}

TEST_F(EvaluateTest, TheNodeMatrixIsCachedPerFrame) {
  Load(Hierarchy());
  ExpectPoint(ObjectAt("G", 5), {0, 0, 0}, 5, 2, 6);
  scene->objects[0].defaultScale = {3, 3, 3};  // P has no scale track
  ExpectPoint(ObjectAt("P", 5), {1, 0, 0}, 6, 0, 0);    // same frame: the cached node
  ExpectPoint(ObjectAt("P", 6), {1, 0, 0}, 9, 0, 0);    // another frame: recomputed
  ExpectPoint(ObjectAt("P", 5), {1, 0, 0}, 8, 0, 0);    // and back: recomputed again
  EXPECT_EQ(scene->objects[0].cachedFrame, 5.0f);
}

TEST_F(EvaluateTest, LoopFlagTwoWrapsByTheSceneFrames) {
  T3DW_Scene s = Hierarchy();
  s.endFrame = 249;
  s.objects[0].positionTrack = {VertexKey(0, 0), VertexKey(100, 10, 20, 30)};
  Load(s);
  Matrix a = ObjectAt("G", 10), b = ObjectAt("G", 260);
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(a.m[i], b.m[i]) << i;
  Matrix c = ObjectAt("G", 270, 0);  // without the flag: the last key (a new frame: the
                                     // cache knows frames, not flags)
  EXPECT_NEAR(c.m[3], 10, 1e-4f);
}

TEST_F(EvaluateTest, SampledTrackInterpolatesAndIgnoresThePivot) {
  T3DW_Scene s;
  s.sampleStep = 10;
  T3DW_Object o = Triangle("S");
  o.samples.resize(2);
  o.samples[1].position[0] = 10;
  o.samples[1].rotation[0] = kHalfRoot;
  o.samples[1].rotation[3] = kHalfRoot;
  for (float& v : o.samples[1].scale) v = 2;
  o.pivot[3] = 50;
  s.objects = {o};
  Load(s);
  // Frame 5: u = 0.5, position (5,0,0), scale 1.5, an eighth turn about z.
  const float c45 = std::cos(static_cast<float>(M_PI / 4));
  Matrix m = ObjectAt("S", 5);
  EXPECT_NEAR(m.m[0], 1.5f * c45, 1e-4f);
  EXPECT_NEAR(m.m[4], 1.5f * c45, 1e-4f);
  EXPECT_NEAR(m.m[3], 5, 1e-4f);
  EXPECT_NEAR(m.m[10], 1.5f, 1e-4f);
  // The frame wraps by the scene's 101 frames whatever the flags: 106 -> 5.
  Matrix wrapped = ObjectAt("S", 106, 0);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(wrapped.m[i], m.m[i], 1e-5f) << i;
  // Past the last sample: the last sample.
  Matrix late = ObjectAt("S", 50);
  EXPECT_NEAR(late.m[3], 10, 1e-4f);
  EXPECT_NEAR(late.m[1], -2, 1e-4f);
}

TEST_F(EvaluateTest, UnknownObjectLeavesTheMatrixAlone) {
  Load(Hierarchy());
  Matrix m;
  MatrixTranslation(&m, 1, 2, 3);
  scene->GetObjectMatrix(&m, "nobody", 5, SPLINE_LOOP_SCENE);
  EXPECT_EQ(m.m[7], 2.0f);
  EXPECT_TRUE(log.contains("ERROR - Could not get object matrix (frame). Object: 3"));
  T3DScene empty;
  empty.GetObjectMatrix(&m, "nobody", 5, SPLINE_LOOP_SCENE);
  EXPECT_TRUE(log.contains("ERROR - Could not get object matrix (frame). Object: 65535"));
}

T3DW_Camera StillCamera(float roll) {
  T3DW_Camera camera;
  camera.name = "Cam";
  camera.roll = roll;
  camera.target[2] = 10;
  return camera;
}

TEST_F(EvaluateTest, CameraAtTheOriginLookingAheadIsTheIdentity) {
  T3DW_Scene s;
  s.cameras = {StillCamera(0)};
  Load(s);
  Matrix m = {};
  scene->GetCameraMatrix(&m, 0, 0, SPLINE_LOOP_SCENE);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], identity[i], 1e-6f) << i;
}

TEST_F(EvaluateTest, CameraRollInRadiansIsTurnedIntoDegrees) {
  T3DW_Scene s;
  s.cameras = {StillCamera(static_cast<float>(M_PI / 2))};
  Load(s);
  Matrix m = {};
  scene->GetCameraMatrix(&m, 0, 3, SPLINE_LOOP_SCENE);
  EXPECT_NEAR(m.m[0], 0, 1e-3f);
  EXPECT_NEAR(m.m[1], -1, 1e-3f);
  EXPECT_NEAR(m.m[4], 1, 1e-3f);
  EXPECT_NEAR(m.m[10], 1, 1e-6f);
}

TEST_F(EvaluateTest, AnimatedCameraAndTargetFollowTheirTracks) {
  T3DW_Scene s;
  T3DW_Camera camera = StillCamera(0);
  camera.positionTrack = {VertexKey(0, 0, 0, 0), VertexKey(10, 0, 0, 10)};
  camera.targetTrack = {VertexKey(0, 0, 0, 10), VertexKey(10, 10, 0, 10)};
  s.cameras = {camera};
  Load(s);
  Matrix m = {};
  scene->GetCameraMatrix(&m, 0, 10, SPLINE_LOOP_SCENE);
  // At frame 10: camera (0,0,10) looking at (10,0,10): along +x.
  EXPECT_NEAR(m.m[8], 1, 1e-4f);
  EXPECT_NEAR(m.m[2], -1, 1e-4f);
  Vector eye;
  TransformPoint(&eye, {0, 0, 10}, m);
  EXPECT_NEAR(VectorLength(eye), 0, 1e-4f);
  scene->GetCameraMatrix(&m, 0, 0, SPLINE_LOOP_SCENE);  // frame 0: the stored pose
  EXPECT_NEAR(m.m[10], 1, 1e-6f);
}

TEST_F(EvaluateTest, CameraIndexOutOfRange) {
  T3DW_Scene s;
  s.cameras = {StillCamera(0)};
  Load(s);
  Matrix m;
  MatrixTranslation(&m, 4, 5, 6);
  scene->GetCameraMatrix(&m, 1, 5, SPLINE_LOOP_SCENE);
  EXPECT_EQ(m.m[3], 4.0f);
  EXPECT_TRUE(log.contains("ERROR - Could not get camera (frame). Camera: 1"));
}

}  // namespace
