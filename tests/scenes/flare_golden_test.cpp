// Golden pictures of the Bezier flare scene: single frames at a few fractions
// at 400 × 300 over black, with the production's flare picture, compared
// exactly with tests/golden/scenes/flare_*.png (see tests/support/golden.h).
#include "scenes/flare.h"
#include "render/view3d.h"
#include "tests/support/capture.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/flare/flare_picture.h"
#include "tools/tga_writer/tga_writer.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;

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
  View3D* mainView = VIEW3D_CreateCentred(kWidth, kHeight, 1.0f, 10000.0f, 75.0f, 1.0f);
  GBL3D_MainView = mainView;
  std::vector<uint32_t> pixels(kWidth * kHeight, 0);
  View* view = VIEW_Create(kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth, pixels.data());
  VIEW_SetCurrent(view);
  ASSERT_TRUE(FLARE_Init());
  FLARE_Scene1(GetParam().f);
  FLARE_Close();
  VIEW_Free(view);
  GBL3D_MainView = nullptr;
  VIEW3D_Free(mainView);

  std::string problem = GOLDEN_Check(std::string("scenes/flare_") + GetParam().name, pixels.data(), kWidth,
                                     kHeight, kWidth);
  EXPECT_EQ(problem, "");
  if (GOLDEN_Updating()) GTEST_SKIP() << "wrote the picture: look at it before committing";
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
