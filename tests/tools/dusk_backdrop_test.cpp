// The backdrop generator: the same bytes every time (and in the built data),
// a baseline JFIF file of the frame size that the engine decodes close to the
// drawn picture, and the picture's layout: dark sky, warm horizon, stone floor.
#include "tools/dusk_backdrop/dusk_backdrop.h"
#include "image/image.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Mean of one channel (shift 16 red, 8 green, 0 blue) over a band of rows.
double Mean(const std::vector<uint32_t>& p, int top, int bottom, int shift) {
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < DUSK_WIDTH; ++x) sum += (p[size_t(y) * DUSK_WIDTH + x] >> shift) & 0xFF;
  return sum / ((bottom - top) * DUSK_WIDTH);
}

}  // namespace

TEST(DuskBackdropTest, SameBytesEveryTimeAndInTheBuiltData) {
  TempDir dir;
  std::string error;
  std::vector<uint32_t> pixels = DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT);
  EXPECT_EQ(DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT), pixels);
  ASSERT_TRUE(DUSK_WriteJpeg(pixels, DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY, dir.file("a.jpg"), &error)) << error;
  ASSERT_TRUE(DUSK_WriteJpeg(pixels, DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY, dir.file("b.jpg"), &error)) << error;
  EXPECT_EQ(Bytes(dir.file("a.jpg")), Bytes(dir.file("b.jpg")));
  EXPECT_EQ(Bytes(std::string(TAVOLEN_ASSET_DIR) + "/fons/fons2.jpg"), Bytes(dir.file("a.jpg")));
  EXPECT_FALSE(DUSK_WriteJpeg(pixels, DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY, dir.file("no/such/x.jpg"), &error));
  EXPECT_NE(error.find("no/such/x.jpg"), std::string::npos);
}

TEST(DuskBackdropTest, BaselineJfifThatTheEngineDecodesCloseToThePicture) {
  TempDir dir;
  LogCapture log;
  std::string error;
  std::vector<uint32_t> pixels = DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT);
  ASSERT_TRUE(DUSK_WriteJpeg(pixels, DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY, dir.file("f.jpg"), &error)) << error;
  std::vector<uint8_t> bytes = Bytes(dir.file("f.jpg"));
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[3], 0xE0);
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
  bool baseline = false, other = false;
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) continue;
    if (bytes[i + 1] == 0xC0) {
      baseline = true;
      EXPECT_EQ(bytes[i + 5] << 8 | bytes[i + 6], DUSK_HEIGHT);
      EXPECT_EQ(bytes[i + 7] << 8 | bytes[i + 8], DUSK_WIDTH);
    }
    other |= bytes[i + 1] >= 0xC1 && bytes[i + 1] <= 0xCF && bytes[i + 1] != 0xC4 && bytes[i + 1] != 0xCC &&
             bytes[i + 1] != 0xC8;
  }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(other) << "progressive or other frame types";
  TImage* image = IMAGE_Load(dir.file("f.jpg").c_str(), 32, false);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, DUSK_WIDTH);
  ASSERT_EQ(image->height, DUSK_HEIGHT);
  const auto* decoded = reinterpret_cast<const uint32_t*>(image->bits);
  double error2 = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int shift : {0, 8, 16}) error2 += std::abs(int(decoded[i] >> shift & 0xFF) - int(pixels[i] >> shift & 0xFF));
  IMAGE_Free(image);
  EXPECT_LT(error2 / (3.0 * pixels.size()), 3.0);
}

TEST(DuskBackdropTest, DarkSkyWarmHorizonStoneFloor) {
  std::vector<uint32_t> p = DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT);
  // Top of the sky: dark and blue.
  EXPECT_LT(Mean(p, 0, 30, 16), 60);
  EXPECT_GT(Mean(p, 0, 30, 0), Mean(p, 0, 30, 16));
  // Just above the horizon: bright and warm.
  EXPECT_GT(Mean(p, 110, 128, 16), 170);
  EXPECT_GT(Mean(p, 110, 128, 16), Mean(p, 110, 128, 0) + 60);
  // The floor's near part: darker than the horizon, no colour cast stronger than the stone's.
  double red = Mean(p, 250, 300, 16), blue = Mean(p, 250, 300, 0);
  EXPECT_LT(red, 90);
  EXPECT_LT(std::fabs(red - blue), 25);
  // Every size is drawn (the scenes resample, but the picture scales too).
  EXPECT_EQ(DUSK_Render(64, 48).size(), 64u * 48);
}
