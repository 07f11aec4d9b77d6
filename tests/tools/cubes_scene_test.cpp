// The cubes scene generator: the same bytes every time (and in the built
// data), ten closed objects with face normals, letters that fit their boxes,
// a camera that keeps the world upright and frames the row in reading order,
// PosSet offsets that leave the view, and a final pose that holds.
#include "tools/cubes_scene/cubes_scene.h"
#include "render/view3d.h"
#include "scene3d/fastmath.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "scene3d/texture.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kBoxes[] = {"BoxD", "BoxU", "BoxN", "BoxO", "BoxR"};
const char* const kLetters[] = {"D", "U", "N", "O", "R"};

const T3DW_Scene& Built() {
  static const T3DW_Scene scene = [] {
    T3DW_Scene s;
    std::string error;
    EXPECT_TRUE(CUBES_Build(CUBES_Params{}, &s, &error)) << error;
    return s;
  }();
  return scene;
}

const T3DW_Object& Object(const char* name) {
  for (const T3DW_Object& o : Built().objects)
    if (o.name == name) return o;
  ADD_FAILURE() << name;
  return Built().objects[0];
}

// Every directed edge once, and each edge's reverse present: a closed mesh.
bool Closed(const T3DW_Object& o) {
  std::set<std::pair<int, int>> edges;
  for (const T3DW_Face& f : o.faces)
    for (auto [a, b] : {std::pair<int, int>{f.a, f.b}, {f.b, f.c}, {f.c, f.a}})
      if (!edges.insert({a, b}).second) return false;
  for (const auto& [a, b] : edges)
    if (!edges.count({b, a})) return false;
  return true;
}

// Six times the signed volume enclosed (positive when the normals point out).
double Volume(const T3DW_Object& o) {
  double sum = 0;
  for (const T3DW_Face& f : o.faces) {
    const auto &a = o.vertices[f.a], &b = o.vertices[f.b], &c = o.vertices[f.c];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum;
}

// The sub-chunk ids of every object in a T3D file's bytes.
std::map<std::string, std::vector<uint16_t>> ObjectChunks(const std::vector<uint8_t>& bytes) {
  std::map<std::string, std::vector<uint16_t>> chunks;
  size_t at = 43;  // signature and version
  auto u16 = [&](size_t p) { return uint16_t(bytes[p] | bytes[p + 1] << 8); };
  auto u32 = [&](size_t p) { return uint32_t(u16(p) | u16(p + 2) << 16); };
  std::string current;
  while (at + 6 <= bytes.size()) {
    uint16_t id = u16(at);
    uint32_t length = u32(at + 2);
    if (id == 0x2000) {
      current = reinterpret_cast<const char*>(&bytes[at + 6]);
      at += 6 + current.size() + 1 + 2;  // the name and the parent; the sub-chunks follow
      continue;
    }
    if ((id & 0xFF) == 0) current.clear();
    if (!current.empty()) chunks[current].push_back(id);
    at += 6 + ((id & 0xFF) == 0 ? length : length);
  }
  return chunks;
}

class CubesLoaded : public ::testing::Test {
 protected:
  void SetUp() override {
    FASTMATH_Init();
    TEXTURE_InitSloter(8);
    std::string error;
    ASSERT_TRUE(T3DW_Save(Built(), dir.file("dun.t3d"), &error)) << error;
    scene = std::make_unique<T3DScene>();
    ASSERT_TRUE(scene->Load(dir.file("dun.t3d").c_str(), ""));
    view = VIEW3D_Create(400, 300, 200.0f, 150.0f, 1.0f, 10000.0f, 70.0f, 1.0f);
  }
  void TearDown() override {
    VIEW3D_Free(view);
    scene.reset();
    TEXTURE_FreeSloter();
  }
  // Screen position of a world point seen by a camera at a frame (z: depth).
  Vector Screen(const Vector& world, float frame, uint16_t camera = 0) {
    Matrix v;
    scene->GetCameraMatrix(&v, camera, frame, camera ? 0 : 2);
    Vector c;
    TransformPoint(&c, world, v);
    return {view->centerX + view->factorX * c.x / c.z, view->centerY - view->factorY * c.y / c.z, c.z};
  }
  // The eight corners of a box (by name) at a frame, moved by an offset.
  std::vector<Vector> Corners(const char* box, float frame, Vector offset = {0, 0, 0}) {
    Matrix m;
    scene->GetObjectMatrix(&m, box, frame, 2);
    std::vector<Vector> corners;
    const T3DObject* o = scene->GetObject(box);
    for (uint32_t i = 0; i < o->vertexCount; ++i) {
      Vector w;
      TransformPoint(&w, o->vertices[i], m);
      corners.push_back({w.x + offset.x, w.y + offset.y, w.z + offset.z});
    }
    return corners;
  }
  TempDir dir;
  LogCapture log;
  std::unique_ptr<T3DScene> scene;
  View3D* view = nullptr;
};

}  // namespace

TEST(CubesSceneTest, SameBytesEveryTimeAndInTheBuiltData) {
  T3DW_Scene again;
  std::string error;
  ASSERT_TRUE(CUBES_Build(CUBES_Params{}, &again, &error)) << error;
  std::vector<uint8_t> bytes = T3DW_Write(Built());
  EXPECT_EQ(T3DW_Write(again), bytes);
  std::ifstream built(std::string(TAVOLEN_ASSET_DIR) + "/cubs/dun.t3d", std::ios::binary);
  ASSERT_TRUE(built.good());
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, bytes);
}

TEST(CubesSceneTest, ClosedBoxesAndLettersWithFaceNormals) {
  const T3DW_Scene& s = Built();
  ASSERT_EQ(s.objects.size(), 10u);
  ASSERT_EQ(s.cameras.size(), 2u);
  EXPECT_EQ(s.endFrame + 1, CUBES_FRAMES);
  std::map<std::string, std::vector<uint16_t>> chunks = ObjectChunks(T3DW_Write(s));
  for (const char* name : kBoxes) {
    const T3DW_Object& box = Object(name);
    EXPECT_EQ(box.vertices.size(), 8u) << name;
    EXPECT_EQ(box.faces.size(), 12u) << name;
    EXPECT_TRUE(Closed(box)) << name;
    EXPECT_LT(Volume(box), 0.0) << name << ": normals point into the box";
    EXPECT_NEAR(-Volume(box) / 6, CUBES_BOX_SIDE * CUBES_BOX_SIDE * CUBES_BOX_SIDE, 1.0) << name;
  }
  for (const char* name : kLetters) {
    const T3DW_Object& letter = Object(name);
    // Few enough vertices for the PHYSICS scene's soft bodies to keep the full spring factor.
    EXPECT_GE(letter.vertices.size(), 20u) << name;
    EXPECT_LE(letter.vertices.size(), CUBES_MAX_LETTER_VERTICES) << name;
    EXPECT_TRUE(Closed(letter)) << name;
    EXPECT_GT(Volume(letter), 0.0) << name << ": normals point out of the letter";
  }
  for (const T3DW_Object& o : s.objects) {
    const std::vector<uint16_t>& ids = chunks[o.name];
    auto where = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(where(0x2001), where(0x2002)) << o.name;
    EXPECT_LT(where(0x2002), where(0x2003)) << o.name << ": face normals after the faces";
    EXPECT_LT(where(0x2003), long(ids.size())) << o.name;
    EXPECT_LT(where(0x9001), long(ids.size())) << o.name << ": position track";
    EXPECT_LT(where(0x9010), long(ids.size())) << o.name << ": rotation track";
  }
}

TEST_F(CubesLoaded, LettersFitTheirBoxesShrunkTo085WithAMargin) {
  const float inner = 0.5f * 0.85f * CUBES_BOX_SIDE;
  for (int i = 0; i < 5; ++i) {
    T3DObject* letter = scene->GetObject(kLetters[i]);
    T3DObject* box = scene->GetObject(kBoxes[i]);
    ASSERT_TRUE(letter && box);
    EXPECT_EQ(letter->flags & T3D_ANIMATED, uint32_t(T3D_ANIMATED));
    EXPECT_EQ(box->flags & T3D_ANIMATED, uint32_t(T3D_ANIMATED));
    scene->CenterObject(letter);
    scene->CenterObject(box);
    for (uint32_t v = 0; v < box->vertexCount; ++v)
      for (float c : {box->vertices[v].x, box->vertices[v].y, box->vertices[v].z})
        EXPECT_FLOAT_EQ(std::fabs(c), 0.5f * CUBES_BOX_SIDE);
    float reach = 0;
    for (uint32_t v = 0; v < letter->vertexCount; ++v)
      for (float c : {letter->vertices[v].x, letter->vertices[v].y, letter->vertices[v].z})
        reach = std::max(reach, std::fabs(c));
    EXPECT_LT(reach, inner - 15.0f) << kLetters[i];
    EXPECT_GT(reach, inner - 40.0f) << kLetters[i] << ": the letter fills a good part of its box";
    // In the static pose the letter stands in its box: same matrix.
    for (int m = 0; m < 12; ++m) EXPECT_FLOAT_EQ(letter->staticMatrix.m[m], box->staticMatrix.m[m]);
  }
}

TEST_F(CubesLoaded, TheStoredCameraFramesTheRowInReadingOrderUpright) {
  Matrix v;
  scene->GetCameraMatrix(&v, 0, 0.0f, 0);
  EXPECT_GT(v.m[6], 0.95f) << "world z points up on the screen";
  float previous = -1e9f;
  for (const char* box : kBoxes) {
    float left = 1e9f, right = -1e9f;
    for (const Vector& corner : Corners(box, 0.0f)) {
      Vector s = Screen(corner, 0.0f);
      EXPECT_GT(s.z, 1.0f);
      EXPECT_GE(s.x, 0.0f) << box;
      EXPECT_LE(s.x, 400.0f) << box;
      EXPECT_GE(s.y, 0.0f) << box;
      EXPECT_LE(s.y, 300.0f) << box;
      left = std::min(left, s.x);
      right = std::max(right, s.x);
    }
    EXPECT_GT(left + right, 2 * previous) << box << " lies right of the box before it";
    previous = 0.5f * (left + right);
    EXPECT_GT(right - left, 40.0f) << box;
  }
}

TEST_F(CubesLoaded, TheCameraNeverRollsDuringTheFlight) {
  for (int frame = 1; frame < CUBES_FRAMES; frame += 7) {
    Matrix v;
    scene->GetCameraMatrix(&v, 0, float(frame), 2);
    // Row 1 is the screen's up direction in the world, row 0 its right.
    EXPECT_GT(v.m[6], 0.8f) << frame;
    EXPECT_NEAR(v.m[2], 0.0f, 0.02f) << frame << ": the horizon stays level";
  }
}

TEST_F(CubesLoaded, ThePhysicsCameraOrbitsKeepingTheRaisedBoxesInFrameAndInOrder) {
  // Camera 1 flies over the frames of the file while the PHYSICS scene plays a
  // section: the five boxes at their PosSet offsets stay inside the picture,
  // in reading order and rising, the horizon level, and the view turns.
  const float lift[5] = {-520, -260, 0, 260, 520};
  Matrix stored, first, quarter, last;
  scene->GetCameraMatrix(&stored, 0, 0.0f, 0);
  scene->GetCameraMatrix(&first, 1, 0.0f, 0);
  scene->GetCameraMatrix(&quarter, 1, float(CUBES_FRAMES / 4), 0);
  scene->GetCameraMatrix(&last, 1, float(CUBES_FRAMES - 1), 0);
  // Row 0 of the view is the screen's right in the world: it turns by the orbit.
  auto turn = [](const Matrix& a, const Matrix& b) {
    return std::acos(std::clamp(a.m[0] * b.m[0] + a.m[1] * b.m[1], -1.0f, 1.0f)) * 180.0f / 3.14159f;
  };
  EXPECT_LT(turn(stored, first), 0.1f) << "a section opens on the stored pose";
  EXPECT_LT(turn(stored, last), 0.2f) << "and closes on it";
  EXPECT_GT(turn(first, quarter), 5.0f) << "the physics camera orbits";
  EXPECT_LT(turn(first, quarter), 9.0f);
  for (int frame = 0; frame < CUBES_FRAMES; frame += 23) {
    Matrix v;
    scene->GetCameraMatrix(&v, 1, float(frame), 0);
    EXPECT_GT(v.m[6], 0.95f) << frame << ": world z points up";
    EXPECT_NEAR(v.m[2], 0.0f, 0.02f) << frame << ": the horizon stays level";
    Vector previous = {-1e9f, 1e9f, 0};
    for (int i = 0; i < 5; ++i) {
      Vector centre = {0, 0, 0};
      for (const Vector& corner : Corners(kBoxes[i], 0.0f, {750, 800, lift[i]})) {
        Vector s = Screen(corner, float(frame), 1);
        EXPECT_GT(s.z, 1000.0f) << kBoxes[i] << " at " << frame;
        EXPECT_GT(s.x, 0.0f) << kBoxes[i] << " at " << frame;
        EXPECT_LT(s.x, 400.0f) << kBoxes[i] << " at " << frame;
        EXPECT_GT(s.y, 0.0f) << kBoxes[i] << " at " << frame;
        EXPECT_LT(s.y, 300.0f) << kBoxes[i] << " at " << frame;
        centre = {centre.x + s.x / 8, centre.y + s.y / 8, 0};
      }
      EXPECT_GT(centre.x, previous.x) << kBoxes[i] << " at " << frame;
      EXPECT_LT(centre.y, previous.y) << kBoxes[i] << " at " << frame;
      previous = centre;
    }
  }
}

TEST_F(CubesLoaded, PosSetOffsetsLineTheBoxesUpInReadingOrderInView) {
  // The offset (750, 750, k) takes a box straight away from the stored camera
  // and up or down by k: a rising line of the five boxes, D lowest, left.
  const float lift[5] = {-520, -260, 0, 260, 520};
  View3D* wide = VIEW3D_Create(1920, 1080, 960.0f, 540.0f, 1.0f, 10000.0f, 70.0f, 1.0f);
  for (View3D* frame : {view, wide}) {
    std::swap(view, frame);
    for (float p : {0.0f, 0.0625f, 0.1875f}) {
      Vector previous = {-1e9f, 1e9f, 0};
      for (int i = 0; i < 5; ++i) {
        Vector offset = {750, 750 + 50 * std::sin(25.132969f * p), lift[i]};
        Vector centre = {0, 0, 0};
        for (const Vector& corner : Corners(kBoxes[i], 0.0f, offset)) {
          Vector s = Screen(corner, 0.0f);
          EXPECT_GT(s.z, 1000.0f) << kBoxes[i];
          EXPECT_GT(s.x, 0.0f) << kBoxes[i];
          EXPECT_LT(s.x, view->width) << kBoxes[i];
          EXPECT_GT(s.y, 0.0f) << kBoxes[i];
          EXPECT_LT(s.y, view->height) << kBoxes[i];
          centre = {centre.x + s.x / 8, centre.y + s.y / 8, 0};
        }
        EXPECT_GT(centre.x, previous.x) << kBoxes[i];
        EXPECT_LT(centre.y, previous.y) << kBoxes[i];
        previous = centre;
      }
    }
    std::swap(view, frame);
  }
  VIEW3D_Free(wide);
}

TEST_F(CubesLoaded, TheFlightEndsInAPoseThatHoldsWithTheWordAboveTheRow) {
  float previous = -1e9f;
  for (int i = 0; i < 5; ++i) {
    for (const char* name : {kLetters[i], kBoxes[i]}) {
      Matrix held, last;
      scene->GetObjectMatrix(&held, name, float(CUBES_HOLD_FROM), 2);
      scene->GetObjectMatrix(&last, name, float(CUBES_FRAMES - 1) + 0.5f, 2);
      for (int m = 0; m < 12; ++m) EXPECT_FLOAT_EQ(held.m[m], last.m[m]) << name;
    }
    Matrix letter, box;
    scene->GetObjectMatrix(&letter, kLetters[i], float(CUBES_HOLD_FROM), 2);
    scene->GetObjectMatrix(&box, kBoxes[i], float(CUBES_HOLD_FROM), 2);
    EXPECT_GT(letter.m[11], box.m[11] + 0.5f * CUBES_BOX_SIDE) << kLetters[i] << " stands above its box";
    Vector s = Screen({letter.m[3], letter.m[7], letter.m[11]}, float(CUBES_HOLD_FROM));
    EXPECT_GT(s.x, previous) << kLetters[i];
    EXPECT_GT(s.x, 0.0f);
    EXPECT_LT(s.x, 400.0f);
    EXPECT_GT(s.y, 0.0f);
    previous = s.x;
  }
}
