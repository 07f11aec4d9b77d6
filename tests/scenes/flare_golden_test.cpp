// Golden pictures of the Bezier flare scene: single frames at a few fractions
// at 400 × 300 over black, with the production's flare picture, compared
// exactly with PNG files under tests/golden/scenes/. Set TAVOLEN_UPDATE_GOLDEN=1
// to write the pictures there instead (look at every one before committing it).
#include "scenes/flare.h"
#include "image/image.h"
#include "render/view3d.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/flare/flare_picture.h"
#include "tools/imgconv/picture_writer.h"
#include "tools/tga_writer/tga_writer.h"
#include "video/view.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;

// Decoded RGB rows of a PNG; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = int(image.width);
  *height = int(image.height);
  return rgb;
}

struct GoldenCase {
  const char* name;
  float f;
};

class FlareGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(FlareGoldenTest, FrameMatchesTheGoldenPicture) {
  TempDir dir;
  LogCapture log;
  std::filesystem::create_directories(dir.file("bezier"));
  ASSERT_TRUE(TGAW_Write32(dir.file("bezier/flare1.tga"), FLAREPIC_SIZE, FLAREPIC_SIZE, FLAREPIC_Texel));
  View3D* main = VIEW3D_CreateCentred(kWidth, kHeight, 1.0f, 10000.0f, 75.0f, 1.0f);
  GBL3D_MainView = main;
  std::vector<uint32_t> pixels(kWidth * kHeight, 0);
  View* view = VIEW_Create(kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth, pixels.data());
  VIEW_SetCurrent(view);
  ASSERT_TRUE(FLARE_Init());
  FLARE_Scene1(GetParam().f);
  FLARE_Close();
  VIEW_Free(view);
  GBL3D_MainView = nullptr;
  VIEW3D_Free(main);

  for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
  TImage frame{kWidth, kHeight, 32, kWidth * 4, nullptr, reinterpret_cast<uint8_t*>(pixels.data())};
  std::string out = dir.file("out.png"), problem;
  ASSERT_TRUE(PICTURE_WritePng(frame, out.c_str(), &problem)) << problem;
  std::string golden =
      std::string(TAVOLEN_SOURCE_DIR) + "/tests/golden/scenes/flare_" + GetParam().name + ".png";
  if (std::getenv("TAVOLEN_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden << ": look at it before committing";
  }
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<uint8_t> got = ReadPng(out, &w, &h), want = ReadPng(golden, &gw, &gh);
  ASSERT_FALSE(want.empty()) << "missing " << golden;
  ASSERT_EQ(gw, kWidth);
  ASSERT_EQ(gh, kHeight);
  ASSERT_EQ(got.size(), want.size());
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
  EXPECT_EQ(differ, 0u) << "bytes differ from " << golden;
}

const GoldenCase kCases[] = {
    {"near", 0.15f},     // the camera close: large flares, the surface bulging past it
    {"dense", 0.4f},     // the field folding, flares overlapping
    {"rolled", 0.65f},   // half a turn and more: the grid seen upside down
    {"far", 0.95f},      // backed away: the whole field of small flares
};

INSTANTIATE_TEST_SUITE_P(Fractions, FlareGoldenTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
