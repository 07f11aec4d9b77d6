// `t3d info` end to end: a scene written by our writer, listed and evaluated
// by the command, and its errors.
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/process.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Runs the t3d tool in the temporary folder with standard output and error captured.
ProgramRun T3d(const TempDir& dir, const std::string& arguments) { return RunProgram("t3d", arguments, dir.path()); }

// A final newline adds no empty last line, so the size equals the number of lines printed; empty
// output gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 12 numbers after the first `skip` words of a matrix line.
std::vector<double> Numbers(const std::string& line, int skip) {
  std::istringstream in(line);
  std::string word;
  for (int i = 0; i < skip; ++i) in >> word;
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Base moves along x from 0 at frame 0 to 10 at frame 10, Arm is its child without a track, and
// Alone has neither. Parents are given by index, so the order of the objects matters.
T3DW_Scene InfoScene() {
  T3DW_Scene s;
  s.endFrame = 49;
  T3DW_Object base = Triangle("Base");
  base.positionTrack = {VertexKey(0, 0), VertexKey(10, 10, 0, 0)};
  T3DW_Object arm = Triangle("Arm", 0);
  arm.vertices.push_back({5, 5, 5});
  // The y offset of 2 belongs to the animated pose and the x offset of 9 to the static matrix, so
  // a printed matrix tells which of the two was used.
  arm.position[1] = 2;
  arm.matrix[3] = 9;
  s.objects = {base, arm, Triangle("Alone")};
  T3DW_Camera camera;
  camera.name = "Eye";
  camera.targetName = "Eye.Target";
  camera.target[0] = 10;
  camera.target[2] = 0;
  s.cameras = {camera};
  T3DW_Light light;
  light.name = "Sun";
  s.lights = {light};
  return s;
}

using InfoTest = SceneTest;

TEST_F(InfoTest, ListsSceneObjectsCamerasAndLights) {
  Save(InfoScene(), "info.t3d");
  ProgramRun run = T3d(dir, "info info.t3d");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<std::string> lines = Lines(run.stdOut);
  ASSERT_EQ(lines.size(), 6u) << run.stdOut;
  EXPECT_EQ(lines[0].rfind("scene start=0 end=49 frames=50 ", 0), 0u) << lines[0];
  // 0x39 is 0x09, which Arm also gets by inheriting its parent's animation, plus 0x10 for a root,
  // the only flag of Alone, plus 0x20 for having children.
  EXPECT_EQ(lines[1], "object 0 Base parent=65535 vertices=3 faces=1 flags=0x39");
  EXPECT_EQ(lines[2], "object 1 Arm parent=0 vertices=4 faces=1 flags=0x09");
  EXPECT_EQ(lines[3], "object 2 Alone parent=65535 vertices=3 faces=1 flags=0x10");
  EXPECT_EQ(lines[4], "camera 0 Eye target=Eye.Target animated=0");
  EXPECT_EQ(lines[5], "light 0 Sun");
  EXPECT_EQ(run.stdErr, "");
}

TEST_F(InfoTest, MatricesAtAFrame) {
  Save(InfoScene(), "info.t3d");
  ProgramRun run = T3d(dir, "info info.t3d --at 5");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<std::string> lines = Lines(run.stdOut);
  ASSERT_EQ(lines.size(), 10u) << run.stdOut;
  EXPECT_EQ(lines[6].rfind("matrix object Base ", 0), 0u);
  std::vector<double> base = Numbers(lines[6], 3);
  ASSERT_EQ(base.size(), 12u);
  EXPECT_NEAR(base[3], 5, 1e-5);  // halfway along the track
  std::vector<double> arm = Numbers(lines[7], 3);
  ASSERT_EQ(arm.size(), 12u);
  EXPECT_NEAR(arm[3], 5, 1e-5);  // moves with its parent
  EXPECT_NEAR(arm[7], 2, 1e-5);
  EXPECT_EQ(lines[8], "matrix object Alone 1 0 0 0 0 1 0 0 0 0 1 0");
  EXPECT_EQ(lines[9].rfind("matrix camera 0 ", 0), 0u);
  std::vector<double> eye = Numbers(lines[9], 3);
  ASSERT_EQ(eye.size(), 12u);
  // Numbers 8 to 10 are the third row, the viewing direction, here toward the target at (10, 0,
  // 0).
  EXPECT_NEAR(eye[8], 1, 1e-5);  // looking along +x
  EXPECT_NEAR(eye[2], -1, 1e-5);
  // At frame 0 Arm shows its static matrix, with 9 in x and nothing in y, not the pose seen at
  // frame 5.
  ProgramRun still = T3d(dir, "info info.t3d --at 0");
  EXPECT_NE(still.stdOut.find("matrix object Arm 1 0 0 9 0 1 0 0 0 0 1 0"), std::string::npos) << still.stdOut;
}

// Frames 0 to 49 make a cycle of 50, so frame 55 is evaluated as 55 - 50 = 5 and the whole output
// must match.
TEST_F(InfoTest, LoopFlagTwoWrapsTheFrame) {
  Save(InfoScene(), "info.t3d");
  ProgramRun a = T3d(dir, "info info.t3d --at 5"), b = T3d(dir, "info info.t3d --at 55");
  EXPECT_EQ(a.stdOut, b.stdOut);
}

TEST_F(InfoTest, ErrorsGiveTheLogMessageAndANonZeroExit) {
  ProgramRun missing = T3d(dir, "info nothing.t3d");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.stdErr.find("Could not load T3D file: nothing.t3d"), std::string::npos) << missing.stdErr;
  EXPECT_EQ(missing.stdOut, "");
  // The length is given because the zero byte would otherwise end the string: 41 characters, the
  // terminator and the version byte 3 make 43.
  WriteWholeFile(dir.file("bad.t3d"), std::string("Talorvex 3D file format by Qarvo/Talorvex\0\3", 43));
  ProgramRun version = T3d(dir, "info bad.t3d");
  EXPECT_NE(version.exitCode, 0);
  EXPECT_NE(version.stdErr.find("Wrong Talorvex 3D file version: bad.t3d"), std::string::npos) << version.stdErr;
  // The loader only logs a missing texture and still succeeds; the command has to turn that into a
  // failing exit code.
  T3DW_Scene s;
  s.textures = {"gone.tga"};
  Save(s, "tex.t3d");
  ProgramRun texture = T3d(dir, "info tex.t3d");
  EXPECT_NE(texture.exitCode, 0);
  EXPECT_NE(texture.stdErr.find("Adding a texture: gone.tga"), std::string::npos) << texture.stdErr;
}

TEST_F(InfoTest, BadArgumentsShowTheUsage) {
  Save(InfoScene(), "info.t3d");
  // The values nan and 1e40 can be read as floating-point text but are no usable frame, so they
  // must end in exit code 2 just like x or a missing value.
  for (const char* arguments : {"", "frobnicate", "info", "info info.t3d --at", "info info.t3d --at x",
                                "info info.t3d --at nan", "info info.t3d --at 1e40", "info a.t3d b.t3d"}) {
    ProgramRun run = T3d(dir, arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_EQ(run.stdOut, "") << arguments;
    EXPECT_NE(run.stdErr, "") << arguments;
  }
}

}  // namespace
