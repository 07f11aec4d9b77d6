// Golden pictures of `t3d render`: a cube and a letter-like mesh written by
// the T3D writer, seen by the file's camera, in a handful of render modes,
// compared exactly with PNG files under tests/golden/render/. Set
// TAVOLEN_UPDATE_GOLDEN=1 to write the pictures there instead (look at every
// one before committing it).
#include "tests/support/golden.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/t3d_writer/t3d_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Vertex = std::array<float, 3>;

// Adds a box [lo, hi] to an object: 8 corners, 12 faces wound so that each
// face's normal points away from the box's centre.
void AddBox(T3DW_Object& o, Vertex lo, Vertex hi) {
  uint16_t base = uint16_t(o.vertices.size());
  for (int i = 0; i < 8; ++i)
    o.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  Vertex centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  auto outward = [&](int a, int b, int c) {
    const Vertex &p = o.vertices[base + a], &q = o.vertices[base + b], &r = o.vertices[base + c];
    float u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    float v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]) > 0;
  };
  for (const auto& q : quads)
    for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}}) {
      bool out = outward(t[0], t[1], t[2]);
      o.faces.push_back({uint16_t(base + t[0]), uint16_t(base + (out ? t[1] : t[2])),
                         uint16_t(base + (out ? t[2] : t[1]))});
    }
}

// Static matrix: rotation by `degrees` about y, then about x by `tilt`, and a move.
void Place(T3DW_Object& o, float degrees, float tilt, Vertex at) {
  float a = degrees * 0.01745345f, b = tilt * 0.01745345f;
  float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const float m[12] = {ca, sa * sb, sa * cb, at[0], 0, cb, -sb, at[1], -sa, ca * sb, ca * cb, at[2]};
  std::copy(m, m + 12, o.matrix);
}

T3DW_Scene GoldenScene() {
  T3DW_Scene s;
  T3DW_Object cube;
  cube.name = "cube";
  AddBox(cube, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f});
  Place(cube, 35, 25, {-2.5f, 0.3f, 0});
  T3DW_Object letter;  // an "L": a stem and a foot
  letter.name = "letter";
  AddBox(letter, {-1.5f, -2, -0.5f}, {-0.5f, 2, 0.5f});
  AddBox(letter, {-0.5f, -2, -0.5f}, {1.5f, -1, 0.5f});
  Place(letter, -30, 0, {2.5f, 0, 0.5f});
  s.objects = {cube, letter};
  T3DW_Camera camera;
  camera.name = "camera";
  camera.position[1] = 2.5f;
  camera.position[2] = -8.5f;
  camera.target[2] = 0;
  s.cameras = {camera};
  return s;
}

struct GoldenCase {
  const char* name;
  const char* mode;
};

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, RenderMatchesTheGoldenPicture) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(T3DW_Save(GoldenScene(), dir.file("golden.t3d"), &error)) << error;
  std::string out = dir.file("out.png");
  ProgramRun run = RunProgram("t3d", "render " + dir.file("golden.t3d") + " " + out + " --size 160x120 --mode " +
                                         GetParam().mode);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::string golden = std::string(TAVOLEN_SOURCE_DIR) + "/tests/golden/render/t3d_" +
                       GetParam().name + ".png";
  if (std::getenv("TAVOLEN_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden << ": look at it before committing";
  }
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<uint8_t> got = GOLDEN_ReadRgbPng(out, &w, &h), want = GOLDEN_ReadRgbPng(golden, &gw, &gh);
  ASSERT_FALSE(want.empty()) << "missing " << golden;
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
  EXPECT_EQ(differ, 0u) << "bytes differ from " << golden;
}

const GoldenCase kCases[] = {
    {"zbuffer_opaque", "1,0,1,0,7"},  // cubes scene: shared, direct, z test and write
    {"deferred_both", "3,2,1,0,0"},   // letters scene: shared, deferred, both sides
    {"average", "1,0,1,1,0"},
    {"alpha_flat", "0,0,0,2,0"},
    {"back_faces", "1,1,1,0,7"},
};

INSTANTIATE_TEST_SUITE_P(Modes, GoldenTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(T3DRenderToolTest, BadArgumentsAndMissingFilesFail) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(T3DW_Save(GoldenScene(), dir.file("s.t3d"), &error)) << error;
  struct Case { std::string args; int status; };
  for (const Case& c : {Case{dir.file("s.t3d"), 2}, Case{dir.file("s.t3d") + " o.png --mode 4,0,0,0,0", 2},
                        Case{dir.file("s.t3d") + " o.png --size 0x10", 2},
                        Case{dir.file("s.t3d") + " o.png --size 99999x10", 2},
                        Case{dir.file("s.t3d") + " o.png --frame nan", 2},
                        Case{dir.file("s.t3d") + " o.png --bogus 1", 2},
                        Case{dir.file("missing.t3d") + " o.png", 1},
                        Case{dir.file("s.t3d") + " o.png --object nothing", 1},
                        Case{dir.file("s.t3d") + " " + dir.path() + "/no/such/dir/o.png", 1}}) {
    EXPECT_EQ(RunProgram("t3d", "render " + c.args).exitCode, c.status) << c.args;
  }
  // A file without a camera is framed by the tool; one object can be chosen.
  T3DW_Scene noCamera = GoldenScene();
  noCamera.cameras.clear();
  ASSERT_TRUE(T3DW_Save(noCamera, dir.file("n.t3d"), &error)) << error;
  std::string out = dir.file("n.png");
  ASSERT_EQ(RunProgram("t3d", "render " + dir.file("n.t3d") + " " + out + " --object LETTER --size 64x48").exitCode, 0);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = GOLDEN_ReadRgbPng(out, &w, &h);
  ASSERT_EQ(rgb.size(), 64u * 48 * 3);
  size_t lit = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] != 0x18 || rgb[i + 1] != 0x18;
  EXPECT_GT(lit, 64u * 48 / 10);  // the letter fills a good part of the picture
}

}  // namespace
