// Shared set-up of the scene tests: a temporary working folder, the log
// capture, the fast tables and the texture slots, and helpers that write T3D
// files with our writer.
#pragma once
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/t3d_writer/t3d_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a checked scene to `name` in the temporary folder; returns the name.
  std::string Save(const T3DW_Scene& scene, const std::string& name = "scene.t3d");
  // Writes raw bytes to `name`; returns the name.
  std::string SaveBytes(const std::vector<uint8_t>& bytes, const std::string& name = "raw.t3d");

  TempDir dir;
  LogCapture log;
};

// A key of a vertex (or real) track.
T3DW_Key VertexKey(int32_t frame, float x, float y = 0, float z = 0);
// A key of a rotation track: angle (radians) about the axis, relative to the key before.
T3DW_Key RotationKey(int32_t frame, float angle, float ax, float ay, float az);
// An object with a unit triangle and the given parent.
T3DW_Object Triangle(const std::string& name, uint16_t parent = 0xFFFF);
// An uncompressed 32-bit TGA of w × h texels, texel (u, v) = seed·65536 + v·256 + u.
void WriteTestTga(const std::string& path, uint32_t w, uint32_t h, uint32_t seed);
