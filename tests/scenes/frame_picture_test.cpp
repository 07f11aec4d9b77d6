// Frame-sized pictures: loaded as they are when they fit the frame, resampled
// to the frame otherwise, never read outside the source.
#include "scenes/frame_picture.h"
#include "image/image.h"
#include "runtime/mem.h"
#include "video/view.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/gifwriter/gifwriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 32-bit picture whose pixels are given by a function.
template <typename F>
TImage* MakePicture(int32_t width, int32_t height, F pixel) {
  // The caller owns the picture and releases it, pixels included, with IMAGE_Free. Rows follow
  // each other without padding, which the indexing here and in At relies on.
  TImage* image = IMAGE_NewRecord();
  image->width = width;
  image->height = height;
  image->bitsPerPixel = 32;
  image->bytesPerRow = width * 4;
  image->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(width * height * 4)));
  auto* words = reinterpret_cast<uint32_t*>(image->bits);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) words[y * width + x] = pixel(x, y);
  return image;
}

uint32_t At(const TImage* image, int32_t x, int32_t y) {
  // Holds for 32-bit pictures with unpadded rows; x and y are not checked against the size.
  return reinterpret_cast<const uint32_t*>(image->bits)[y * image->width + x];
}

}  // namespace

TEST(FramePictureTest, ResamplingKeepsFlatColoursAndCorners) {
  // The sizes enlarge, keep and shrink the 400 × 300 source, and the last one shrinks the width
  // while stretching the height.
  const std::pair<int32_t, int32_t> sizes[] = {{1920, 1080}, {400, 300}, {64, 48}, {1, 1}, {3, 700}};
  TImage* flat = MakePicture(400, 300, [](int32_t, int32_t) { return 0x00336699u; });
  // The bits combine into four colours: left is red, right green, and the upper half adds blue.
  // The top left is therefore 0x00FF00FF and the bottom right plain green, so a flipped or shifted
  // result shows in the corners.
  TImage* quarters = MakePicture(400, 300, [](int32_t x, int32_t y) {
    return (x < 200 ? 0x00FF0000u : 0x0000FF00u) | (y < 150 ? 0x000000FFu : 0u);
  });
  for (const auto& [w, h] : sizes) {
    TImage* out = FRAMEPIC_Resample(flat, w, h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, w);
    EXPECT_EQ(out->height, h);
    // Compared exactly: mixing equal pixels must not lose even one step to rounding.
    for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(reinterpret_cast<uint32_t*>(out->bits)[i], 0x00336699u);
    IMAGE_Free(out);
    // At 1 × 1 the four corners are the same pixel and cannot have four colours, so sizes with a
    // side below 4 get just the flat check.
    if (w < 4 || h < 4) continue;
    out = FRAMEPIC_Resample(quarters, w, h);
    EXPECT_EQ(At(out, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(At(out, w - 1, 0), 0x0000FFFFu);
    EXPECT_EQ(At(out, 0, h - 1), 0x00FF0000u);
    EXPECT_EQ(At(out, w - 1, h - 1), 0x0000FF00u);
    IMAGE_Free(out);
  }
  IMAGE_Free(flat);
  IMAGE_Free(quarters);
}

TEST(FramePictureTest, RefusesWhatItCannotResample) {
  TImage* picture = MakePicture(4, 4, [](int32_t, int32_t) { return 1u; });
  EXPECT_EQ(FRAMEPIC_Resample(picture, 0, 10), nullptr);
  EXPECT_EQ(FRAMEPIC_Resample(picture, 10, -1), nullptr);
  EXPECT_EQ(FRAMEPIC_Resample(nullptr, 10, 10), nullptr);
  // Just the label changes, the pixels stay 32-bit. It is put back before freeing so that the
  // record describes its buffer again.
  picture->bitsPerPixel = 24;
  EXPECT_EQ(FRAMEPIC_Resample(picture, 10, 10), nullptr);
  picture->bitsPerPixel = 32;
  IMAGE_Free(picture);
}

TEST(FramePictureTest, LoadsAtTheFrameSizeWithOneLogLine) {
  TempDir dir;
  LogCapture log;
  std::vector<uint8_t> indices(40 * 30);
  // The left half is 10 and the right half 200, so the two ends of a row identify the picture
  // after resampling.
  for (int i = 0; i < 40 * 30; ++i) indices[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 40 < 20 ? 10 : 200);
  WriteWholeFile("mask.gif", GIFW_Encode(40, 30, indices, GIFW_GreyOptions()));
  std::vector<uint32_t> pixels(80 * 60);
  // Twice the picture's size on both sides, which forces the resampling path.
  View* view = VIEW_Create(80, 60, 40, 30, 80, pixels.data());
  VIEW_SetCurrent(view);
  TImage* mask = FRAMEPIC_Load("mask.gif", 8, false);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width, 80);
  EXPECT_EQ(mask->height, 60);
  // Bytes 0 and 79 are the two ends of the first row at the new width. Each lies well inside its
  // half, so its value is not mixed.
  EXPECT_EQ(mask->bits[0], 10);
  EXPECT_EQ(mask->bits[79], 200);
  EXPECT_TRUE(log.contains("Resampling mask.gif from 40x30 to the frame, 80x60"));
  IMAGE_Free(mask);
  // Cleared so that the absence of a resampling message below speaks for the second load alone.
  log.clear();
  VIEW_Free(view);
  // This frame matches the file's 40 × 30. It reuses the larger pixel buffer, of which it needs a
  // quarter.
  view = VIEW_Create(40, 30, 20, 15, 40, pixels.data());
  VIEW_SetCurrent(view);
  mask = FRAMEPIC_Load("mask.gif", 8, false);
  ASSERT_NE(mask, nullptr);
  EXPECT_FALSE(log.contains("Resampling"));
  IMAGE_Free(mask);
  EXPECT_EQ(FRAMEPIC_Load("missing.gif", 8, false), nullptr);
  VIEW_Free(view);
}
