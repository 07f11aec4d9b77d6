// Keyframe tracks: TCB tangents, ease, loop flags, squad rotations and the
// empty and one-key cases, against values worked out by hand.
#include "scene3d/spline.h"
#include "scene3d/quaternion.h"
#include "tests/scene3d/scene_fixture.h"

#include <cmath>

namespace {

// Checks keyframe tracks from file to value: keys go through the writer's stream into a file, the
// reader for the chosen kind builds a Spline from it, and the tests look at the stored tangents
// and rotations or at values evaluated at a frame. Make does the round trip and records the result
// in a list that TearDown frees, so a test must not free a track itself. X evaluates a vertex
// track where one component is enough. The default of 1000 scene frames matters only to tests that
// wrap by the scene.
enum class Kind { Real, Vertex, Rotation };

class SplineTest : public SceneTest {
 protected:
  // Frees the tracks before the base class undoes its set-up. Tests that hand the result of Make
  // straight to an evaluator keep no pointer and rely on this list.
  void TearDown() override {
    for (Spline* spline : splines) FreeSpline(spline);
    SceneTest::TearDown();
  }
  // Writes a track body with our writer's stream and reads it back.
  Spline* Make(Kind kind, const T3DW_Track& keys, int32_t sceneFrames = 1000) {
    T3DW_Stream out;
    out.U16(static_cast<uint16_t>(keys.size()));
    // Real keys store one value, vertex keys x, y and z, rotation keys the angle and the axis. A
    // vertex key thus takes 4 + 5·4 + 3·4 = 36 bytes.
    int values = kind == Kind::Real ? 1 : kind == Kind::Vertex ? 3 : 4;
    for (const T3DW_Key& key : keys) {
      out.I32(key.frame);
      const float parameters[5] = {key.tension, key.continuity, key.bias, key.easeOut, key.easeIn};
      out.Floats(parameters, 5);
      out.Floats(key.value, values);
    }
    // Numbered by the tracks made so far, so a second track in the same test gets a file of its
    // own.
    std::string name = SaveBytes(out.data(), "track" + std::to_string(splines.size()));
    T3DFile file;
    EXPECT_TRUE(T3DFILE_Open(&file, name.c_str()));
    Spline* spline = kind == Kind::Real     ? ReadRealSpline(&file, sceneFrames)
                     : kind == Kind::Vertex ? ReadVertexSpline(&file, sceneFrames)
                                            : ReadRotationSpline(&file, sceneFrames);
    T3DFILE_Close(&file);
    splines.push_back(spline);
    return spline;
  }
  float X(const Spline* spline, float frame, uint32_t loop = 0) {
    // The sentinel makes a failed evaluation stand out in the caller's comparison too, since a
    // track that gives no value leaves the vector as it was.
    Vector v = {-999, -999, -999};
    EXPECT_TRUE(GetVertexValue(&v, spline, frame, loop)) << frame;
    return v.x;
  }

  std::vector<Spline*> splines;
};

TEST_F(SplineTest, HeaderHoldsFramesAndLength) {
  Spline* s = Make(Kind::Vertex, {VertexKey(3, 0), VertexKey(40, 1)}, 250);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->keyCount, 2);
  EXPECT_EQ(s->firstFrame, 3);
  EXPECT_EQ(s->lastFrame, 40);
  EXPECT_EQ(s->length, 41);
  EXPECT_EQ(s->sceneFrames, 250);
}

// One row of the two-key table. Ease out goes on the left key and ease in on the right one, the
// two sides that shape the segment between them.
struct TwoKeyCase {
  const char* what;
  float easeOut, easeIn;
  float frame;
  uint32_t loop;
  float expected;
};

// With both eases 0.5 the speed factor is 1/(2 − 1) = 1: t = 0.25 becomes 0.25²/0.5 = 0.125, so
// 1.25, and t = 0.75 becomes 1 − 0.25²/0.5 = 0.875, so 8.75. Eases that sum above 1 are scaled
// down to a sum of 1, hence 0.8/0.8 gives the same 1.25. With ease out 0.5 alone the factor is
// 1/1.5 and the curve runs straight after t = 0.5.
TEST_F(SplineTest, TwoKeyLinearTrackTable) {
  // Keys (0, 0) and (10, 10) with tension 0: tangents 10 and 10, so the Hermite
  // curve is 10·t exactly, and the ease shows directly in the value.
  const TwoKeyCase cases[] = {
      {"midpoint", 0, 0, 5, 0, 5},
      {"quarter", 0, 0, 2.5f, 0, 2.5f},
      {"at the last key", 0, 0, 10, 0, 10},
      {"after the last key", 0, 0, 37, 0, 10},
      {"at the first key", 0, 0, 0, 0, 0},
      {"ease 0.5/0.5 at t=0.25", 0.5f, 0.5f, 2.5f, 0, 1.25f},
      {"ease 0.5/0.5 at t=0.75", 0.5f, 0.5f, 7.5f, 0, 8.75f},
      {"ease 0.5/0.5 at t=0.5", 0.5f, 0.5f, 5, 0, 5},
      {"ease 0.8/0.8 scaled to 0.5/0.5", 0.8f, 0.8f, 2.5f, 0, 1.25f},
      {"ease out 0.5 only, t=0.25", 0.5f, 0, 2.5f, 0, 10 * (1 / 1.5f / 0.5f) * 0.0625f},
      {"ease out 0.5 only, t=0.75", 0.5f, 0, 7.5f, 0, 10 * (1 / 1.5f) * (1.5f - 0.5f)},
      {"loop by length: 16.5 -> 5.5", 0, 0, 16.5f, SPLINE_LOOP_LENGTH, 5.5f},
      {"loop by scene (8 frames): 13 -> 5", 0, 0, 13, SPLINE_LOOP_SCENE, 5},
  };
  for (const TwoKeyCase& c : cases) {
    T3DW_Key k0 = VertexKey(0, 0), k1 = VertexKey(10, 10);
    k0.easeOut = c.easeOut;
    k1.easeIn = c.easeIn;
    // Eight scene frames make 13 wrap to 5 under the scene flag. Rows with flag 0 ignore that
    // count: frame 37 stays past the end and gives the last key.
    Spline* s = Make(Kind::Vertex, {k0, k1}, 8);
    EXPECT_NEAR(X(s, c.frame, c.loop), c.expected, 1e-4f) << c.what;
  }
}

// A track of several keys has no value before its first one: the call returns false, leaves the
// vector untouched and opens no box. A null track returns false as well.
TEST_F(SplineTest, BeforeTheFirstKeyGivesNothing) {
  Spline* s = Make(Kind::Vertex, {VertexKey(20, 1), VertexKey(30, 2)});
  Vector v = {7, 7, 7};
  EXPECT_FALSE(GetVertexValue(&v, s, 10, 0));
  EXPECT_EQ(v.x, 7);
  EXPECT_FALSE(GetVertexValue(&v, nullptr, 25, 0));
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(SplineTest, LoopingOverTheTrackLength) {
  // Keys 0..100 (length 101), linear 0..100: frame 250.5 wraps to 48.5.
  Spline* s = Make(Kind::Vertex, {VertexKey(0, 0), VertexKey(100, 100)});
  // Only the whole part wraps: 250 mod 101 = 48, and the fraction 0.5 is added back.
  EXPECT_NEAR(X(s, 250.5f, SPLINE_LOOP_LENGTH), 48.5f, 1e-3f);
  // Both bits: by the length first (250 -> 48), then by 30 scene frames (-> 18).
  Spline* t = Make(Kind::Vertex, {VertexKey(0, 0), VertexKey(100, 100)}, 30);
  // The order shows in the result: wrapping by the scene first would give 250 mod 30 = 10, and so
  // 10.5 instead of 18.5.
  EXPECT_NEAR(X(t, 250.5f, SPLINE_LOOP_LENGTH | SPLINE_LOOP_SCENE), 18.5f, 1e-3f);
}

// Length and scene frames are both kept modulo 65536, so 65536 is stored as 0 and must not reach a
// modulo as it stands. Frame 1000.25 lies inside the track and has to come out unchanged under
// either flag and under both.
TEST_F(SplineTest, ZeroLengthAndZeroSceneFramesDoNotDivideByZero) {
  // Last key at 65535: the length wraps to 0 and stands for 65536.
  Spline* s = Make(Kind::Vertex, {VertexKey(0, 0), VertexKey(65535, 65535)}, 65536);
  EXPECT_EQ(s->length, 0);
  EXPECT_EQ(s->sceneFrames, 0);
  // The tolerance is wider here because rounding in t is multiplied by 65535.
  EXPECT_NEAR(X(s, 1000.25f, SPLINE_LOOP_LENGTH), 1000.25f, 0.01f);
  EXPECT_NEAR(X(s, 1000.25f, SPLINE_LOOP_SCENE), 1000.25f, 0.01f);
  EXPECT_NEAR(X(s, 1000.25f, SPLINE_LOOP_LENGTH | SPLINE_LOOP_SCENE), 1000.25f, 0.01f);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(SplineTest, ThreeKeyTcbTangentsAndValues) {
  // Keys (0, 0), (10, 10), (30, 40). Middle key plain: dt = 15, fp = 2/3, fn = 4/3,
  // incoming = (10 + 30)/3 = 13.3333, outgoing = (2/3)·40 = 26.6667.
  // First key: 1.5·(10 − 20) + 40·(0.75 − 10/60) = 8.3333.
  // Last key: 1.5·(30 − 20) + 40·(0.75 − 20/60) = 31.6667.
  Spline* s = Make(Kind::Vertex, {VertexKey(0, 0), VertexKey(10, 10), VertexKey(30, 40)});
  // Keys form a linked list, so the middle key is reached through the first one.
  const SplineKey* k1 = s->firstKey->next;
  EXPECT_NEAR(s->firstKey->outgoing[0], 8.333333f, 1e-4f);
  EXPECT_NEAR(k1->incoming[0], 13.333333f, 1e-4f);
  EXPECT_NEAR(k1->outgoing[0], 26.666667f, 1e-4f);
  EXPECT_NEAR(s->lastKey->incoming[0], 31.666667f, 1e-4f);
  // The outer sides of the end keys border no segment, so their tangents stay 0.
  EXPECT_EQ(s->firstKey->incoming[0], 0.0f);
  EXPECT_EQ(s->lastKey->outgoing[0], 0.0f);
  // t = 0.5: h = (0.5, 0.5, 0.125, −0.125).
  EXPECT_NEAR(X(s, 5), 5 + 0.125f * 8.333333f - 0.125f * 13.333333f, 1e-4f);     // 4.375
  // Frame 20 is halfway between the keys at 10 and 30, so the values contribute (10 + 40)/2 = 25
  // and the tangents the rest.
  EXPECT_NEAR(X(s, 20), 25 + 0.125f * 26.666667f - 0.125f * 31.666667f, 1e-4f);  // 24.375
}

TEST_F(SplineTest, ThreeKeyTcbWithTensionContinuityAndBias) {
  // Middle key T = 0.5, C = 0.5, B = −0.5: tm = 0.25, cm = 0.5, cp = 1.5, bm = 1.5,
  // bp = 0.5; fp = 2/3 + 0.5 − 1/3 = 0.83333, fn = 4/3 + 0.5 − 2/3 = 1.16667;
  // ksm = 0.0520833, ksp = 0.46875, kdm = kdp = 0.21875;
  // incoming = 0.520833 + 14.0625 = 14.583333, outgoing = 0.21875·40 = 8.75.
  T3DW_Key middle = VertexKey(10, 10);
  middle.tension = 0.5f;
  middle.continuity = 0.5f;
  middle.bias = -0.5f;
  Spline* s = Make(Kind::Vertex, {VertexKey(0, 0), middle, VertexKey(30, 40)});
  EXPECT_NEAR(s->firstKey->next->incoming[0], 14.583333f, 1e-4f);
  EXPECT_NEAR(s->firstKey->next->outgoing[0], 8.75f, 1e-4f);
  // The middle key's parameters do not enter the first key's tangent, which stays 8.3333: 5 +
  // 1.041667 − 1.822917 = 4.21875.
  EXPECT_NEAR(X(s, 5), 4.21875f, 1e-4f);
  // Likewise the last key keeps 31.6667: 25 + 1.09375 − 3.958333 = 22.135417.
  EXPECT_NEAR(X(s, 20), 22.135417f, 1e-4f);
}

TEST_F(SplineTest, TwoKeyTensionScalesTheTangents) {
  T3DW_Key k0 = VertexKey(0, 0, 0, 0), k1 = VertexKey(10, 10, 20, -10);
  k0.tension = 0.5f;
  k1.tension = -1;
  Spline* s = Make(Kind::Vertex, {k0, k1});
  // With two keys a tangent is (1 − tension) times the difference of the values: y leaves the
  // first key with 0.5·20 = 10, and z enters the last with 2·(−10) = −20.
  EXPECT_FLOAT_EQ(s->firstKey->outgoing[1], 10);
  EXPECT_FLOAT_EQ(s->lastKey->incoming[2], -20);
  EXPECT_EQ(s->firstKey->incoming[1], 0.0f);
  EXPECT_EQ(s->lastKey->outgoing[1], 0.0f);
  Vector v;
  ASSERT_TRUE(GetVertexValue(&v, s, 5, 0));
  // y: 0.5·20 + 0.125·10 − 0.125·40.
  EXPECT_NEAR(v.y, 10 + 1.25f - 5, 1e-4f);
}

TEST_F(SplineTest, RealTrackUsesTheFirstComponent) {
  Spline* s = Make(Kind::Real, {VertexKey(0, 2), VertexKey(4, 6)});
  float value = 0;
  // Frame 1 is t = 0.25 of a straight rise from 2 to 6: 2 + 0.25·4 = 3.
  ASSERT_TRUE(GetRealValue(&value, s, 1, 0));
  EXPECT_NEAR(value, 3, 1e-5f);
}

// Reading an empty track still yields a Spline, so the error comes twice, once at reading and once
// at evaluation. Rotation tracks have their own wording for both, which is why each kind is tried.
TEST_F(SplineTest, EmptyTracksReportErrors) {
  Spline* s = Make(Kind::Vertex, {});
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(log.contains("ERROR - Can not initialize an empty or negative spline"));
  Vector v;
  EXPECT_FALSE(GetVertexValue(&v, s, 3, 0));
  EXPECT_TRUE(log.contains("ERROR - Could not return vertex frame value (empty spline)"));
  float r;
  EXPECT_FALSE(GetRealValue(&r, Make(Kind::Real, {}), 3, 0));
  EXPECT_TRUE(log.contains("ERROR - Could not return real frame value (empty spline)"));
  Matrix m;
  EXPECT_FALSE(GetRotationMatrix(&m, Make(Kind::Rotation, {}), 3, 0));
  EXPECT_TRUE(log.contains("ERROR - Can not initialize an empty or negative rotation spline"));
  EXPECT_TRUE(log.contains("ERROR - Could not return quaternion frame value (empty spline)"));
}

TEST_F(SplineTest, OneKeyVertexTrackComplainsButGivesItsValue) {
  Spline* s = Make(Kind::Vertex, {VertexKey(5, 1, 2, 3)});
  EXPECT_TRUE(log.contains("ERROR - Can not initialize spline with only 1 key"));
  Vector v;
  // Frame 0 lies before the key at 5, yet a single key gives its value there, unlike the first key
  // of a longer track.
  ASSERT_TRUE(GetVertexValue(&v, s, 0, 0));
  EXPECT_EQ(v.z, 3.0f);
}

TEST_F(SplineTest, OneKeyRotationIsSilentAndConstant) {
  const float angle = 0.7f;
  Spline* s = Make(Kind::Rotation, {RotationKey(10, angle, 0, 1, 0)});
  EXPECT_FALSE(log.contains("ERROR"));
  EXPECT_TRUE(log.boxes().empty());
  // Before, on and after the only key.
  for (float frame : {0.0f, 10.0f, 55.5f}) {
    Matrix m;
    ASSERT_TRUE(GetRotationMatrix(&m, s, frame, 0));
    // The matrix is stored in rows of four, so entries 0, 2 and 8 belong to the x-z plane that a
    // turn about y moves.
    EXPECT_NEAR(m.m[0], std::cos(angle), 1e-5f);
    EXPECT_NEAR(m.m[2], std::sin(angle), 1e-5f);
    EXPECT_NEAR(m.m[8], -std::sin(angle), 1e-5f);
  }
}

TEST_F(SplineTest, HalfTurnAboutZ) {
  const float pi = static_cast<float>(M_PI);
  Spline* s = Make(Kind::Rotation, {RotationKey(0, pi, 0, 0, 1)});
  const Quaternion& q = s->firstKey->rotation;
  // The quaternion is (cos(a/2), axis·sin(a/2)). In float, cos(pi/2) is not exactly 0, so w is
  // compared with the same expression instead of with 0.
  EXPECT_FLOAT_EQ(q.w, std::cos(pi / 2));
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_FLOAT_EQ(q.z, std::sin(pi / 2));
  Matrix m;
  ASSERT_TRUE(GetRotationMatrix(&m, s, 0, 0));
  EXPECT_NEAR(m.m[0], -1, 1e-6f);
  EXPECT_NEAR(m.m[5], -1, 1e-6f);
  EXPECT_NEAR(m.m[10], 1, 1e-6f);
}

TEST_F(SplineTest, RotationKeysAccumulate) {
  // Two relative quarter turns about z: the second key holds a half turn and
  // the accumulated angle π.
  const float quarter = static_cast<float>(M_PI / 2);
  Spline* s = Make(Kind::Rotation, {RotationKey(0, quarter, 0, 0, 1), RotationKey(10, quarter, 0, 0, 1)});
  EXPECT_FLOAT_EQ(s->lastKey->angleAxis[0], 2 * quarter);
  EXPECT_NEAR(s->lastKey->rotation.w, 0, 1e-6f);
  EXPECT_NEAR(s->lastKey->rotation.z, 1, 1e-6f);
  Matrix m;
  ASSERT_TRUE(GetRotationMatrix(&m, s, 10, 0));
  EXPECT_NEAR(m.m[0], -1, 1e-5f);
  ASSERT_TRUE(GetRotationMatrix(&m, s, 0, 0));
  EXPECT_NEAR(m.m[0], 0, 1e-5f);
  // At the first key one quarter turn applies, which takes x to y: the first column is (0, 1, 0).
  EXPECT_NEAR(m.m[4], 1, 1e-5f);
}

TEST_F(SplineTest, RotationBetweenTwoKeysStaysAboutTheirAxis) {
  // From 0 to a quarter turn about z: squad keeps the axis; the angle grows with
  // the frame and stays between the keys.
  Spline* s = Make(Kind::Rotation, {RotationKey(0, 0, 0, 0, 1), RotationKey(10, static_cast<float>(M_PI / 2), 0, 0, 1)});
  float previous = -1;
  // Frames 1 to 9 lie strictly between the keys, so both bounds on the angle can be strict.
  for (float frame = 1; frame < 10; frame += 1) {
    Matrix m;
    ASSERT_TRUE(GetRotationMatrix(&m, s, frame, 0));
    EXPECT_NEAR(m.m[2], 0, 1e-5f);
    EXPECT_NEAR(m.m[8], 0, 1e-5f);
    EXPECT_NEAR(m.m[10], m.m[0] * m.m[0] + m.m[4] * m.m[4], 1e-4f);  // w² + z² on both
    // The first column is the image of the x axis, so its y and x give the turn about z.
    float angle = std::atan2(m.m[4], m.m[0]);
    EXPECT_GT(angle, previous);
    EXPECT_LT(angle, static_cast<float>(M_PI / 2));
    previous = angle;
  }
}

}  // namespace
