// Shared set-up of the scene tests.
#include "tests/scene3d/scene_fixture.h"
#include "runtime/log.h"
#include "tools/tga_writer/tga_writer.h"
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"

// Brings the log, the fast tables and the 32 texture slots to a known state before each test and
// frees the slots after it. Scenes and raw bytes both become files in the fixture's temporary
// folder, and the returned bare name is what a test passes on to the loader.
void SceneTest::SetUp() {
  LOG_Init(false, nullptr);  // failed loads of earlier tests leave their blocks open
  FASTMATH_Init();
  TEXTURE_InitSloter(32);
  // Cleared last, so that a test does not see what the set-up itself logged.
  log.clear();
}

void SceneTest::TearDown() { TEXTURE_FreeSloter(); }

std::string SceneTest::Save(const T3DW_Scene& scene, const std::string& name) {
  std::string error;
  EXPECT_TRUE(T3DW_Save(scene, dir.file(name), &error)) << error;
  return name;
}

std::string SceneTest::SaveBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  WriteWholeFile(dir.file(name), std::string(bytes.begin(), bytes.end()));
  return name;
}

T3DW_Key VertexKey(int32_t frame, float x, float y, float z) { return T3DW_MakeKey(frame, x, y, z); }

T3DW_Key RotationKey(int32_t frame, float angle, float ax, float ay, float az) {
  return T3DW_MakeKey(frame, angle, ax, ay, az);
}

T3DW_Object Triangle(const std::string& name, uint16_t parent) { return T3DW_Triangle(name, parent); }

void WriteTestTga(const std::string& path, uint32_t w, uint32_t h, uint32_t seed) {
  // For seed 1, texel (3, 2) is 65536 + 2·256 + 3 = 66051; u and v stay apart as long as u is
  // below 256.
  ASSERT_TRUE(TGAW_Write32(path, w, h, [seed](uint32_t u, uint32_t v) { return seed * 65536 + v * 256 + u; }));
}
