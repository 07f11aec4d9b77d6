// The scale rule and the large-frame artwork: exact numbers at 400 x 300, the
// composition's middle on other frames, area-averaged resampling that never
// reads outside its source.
#include "scenes/frame_art.h"
#include "scenes/frame_scale.h"
#include "image/image.h"
#include "runtime/mem.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An 8-bit picture whose values are given by a function.
template <typename F>
TImage* MakeGrey(int32_t width, int32_t height, F value) {
  // One byte per pixel and no row padding, so pixel (x, y) is at y * width + x. The caller frees
  // the picture with IMAGE_Free.
  TImage* image = IMAGE_NewRecord();
  image->width = width;
  image->height = height;
  image->bitsPerPixel = 8;
  image->bytesPerRow = width;
  image->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(width * height)));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image->bits[y * width + x] = value(x, y);
  return image;
}

}  // namespace

TEST(FrameScaleTest, FactorIsTheLimitingSide) {
  // The factor is the smaller of w / 400 and h / 300: 1920 × 1080 offers 4.8 and 3.6 and gets 3.6.
  // An empty side would give 0, so 0 × 300 falls back to 1.
  struct Case {
    int32_t w, h;
    float s;
  } const cases[] = {{400, 300, 1.0f}, {1920, 1080, 3.6f}, {3840, 2160, 7.2f}, {800, 600, 2.0f},
                     {1600, 1200, 4.0f}, {300, 400, 0.75f}, {1, 1, 1.0f / 400.0f}, {8192, 100, 1.0f / 3.0f},
                     {0, 300, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SCALE_FactorOf(c.w, c.h), c.s) << c.w << "x" << c.h;
  // EXPECT_FLOAT_EQ lets a few last-place steps pass, but sizes at 400 × 300 are to stay
  // untouched, so this one is compared exactly.
  EXPECT_EQ(SCALE_FactorOf(400, 300), 1.0f);  // exactly
}

TEST(FrameScaleTest, SizesAreExactAtOneAndRoundedElsewhere) {
  for (int32_t n : {-50, -1, 0, 1, 3, 16, 125, 200, 265}) EXPECT_EQ(SCALE_Size(n, 1.0f), n);
  // Rounded to nearest: 16 × 3.6 is 57.6 and gives 58.
  EXPECT_EQ(SCALE_Size(16, 3.6f), 58);
  EXPECT_EQ(SCALE_Size(50, 3.6f), 180);
  EXPECT_EQ(SCALE_Size(200, 7.2f), 1440);
  // 0.1 would round to 0, so the result is held at one pixel with the sign kept.
  EXPECT_EQ(SCALE_Size(1, 0.1f), 1);  // never shrinks to nothing
  EXPECT_EQ(SCALE_Size(-1, 0.1f), -1);
}

TEST(FrameScaleTest, FieldOfViewKeepsTheComposition) {
  // Frames of 4:3 shape return the angle bit for bit, without a trip through tangent and
  // arctangent.
  EXPECT_EQ(SCALE_FieldOfView(75.0f, 400, 300), 75.0f);
  EXPECT_EQ(SCALE_FieldOfView(70.0f, 800, 600), 70.0f);
  // Projection factor width / (2 tan(fov / 2)) is 400 s / (2 tan(75° / 2)): the same picture, scaled.
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}, std::pair{300, 400}, std::pair{2560, 1080}}) {
    float fov = SCALE_FieldOfView(75.0f, w, h);
    // The constant halves the angle and converts degrees to radians in one go. At 1920 × 1080 the
    // wanted factor is 1440 / (2 tan 37.5°), about 938, which takes a field of roughly 91° instead
    // of 75°.
    double factor = w / (2.0 * std::tan(fov * 0.008726725));
    double wanted = 400.0 * SCALE_FactorOf(w, h) / (2.0 * std::tan(75.0 * 0.008726725));
    EXPECT_NEAR(factor / wanted, 1.0, 1e-5) << w << "x" << h;
  }
}

TEST(FrameArtTest, AreaAverageOfStripes) {
  // Columns alternate 0 and 200: halving gives their mean everywhere, a
  // quarter too; flat pictures stay flat at every size.
  TImage* stripes = MakeGrey(64, 8, [](int32_t x, int32_t) { return static_cast<uint8_t>(x % 2 ? 200 : 0); });
  for (int32_t w : {32, 16}) {
    TImage* out = ART_ResampleWhole(stripes, w, 8);
    ASSERT_NE(out, nullptr);
    // At width 32 a pixel averages two columns, at 16 four, and either way half are 0 and half
    // 200, hence 100. The outermost columns are left out of the check.
    for (int32_t i = 1; i < w - 1; ++i) EXPECT_NEAR(out->bits[3 * w + i], 100, 1) << w << " " << i;
    IMAGE_Free(out);
  }
  TImage* flat = MakeGrey(37, 23, [](int32_t, int32_t) { return uint8_t{77}; });
  for (auto [w, h] : {std::pair{1, 1}, std::pair{100, 3}, std::pair{5, 90}, std::pair{37, 23}}) {
    TImage* out = ART_ResampleWhole(flat, w, h);
    ASSERT_NE(out, nullptr);
    for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(out->bits[i], 77);
    IMAGE_Free(out);
  }
  IMAGE_Free(stripes);
  IMAGE_Free(flat);
}

TEST(FrameArtTest, MappingsFarOutsideTakeTheEdge) {
  TImage* ramp = MakeGrey(10, 10, [](int32_t x, int32_t) { return static_cast<uint8_t>(x * 20); });
  // The mapping starts at -500 and advances a quarter per pixel, so thirty columns stay far left
  // of the source and repeat its column 0.
  TImage* out = ART_Resample(ramp, 30, 4, -500.0, -500.0, 0.25, 0.25);
  ASSERT_NE(out, nullptr);
  for (int32_t i = 0; i < 30 * 4; ++i) ASSERT_EQ(out->bits[i], 0);
  IMAGE_Free(out);
  // From 900 onwards every column lies to the right, so the last one is repeated: 9 × 20 is 180.
  out = ART_Resample(ramp, 30, 4, 900.0, 3.0, 7.5, 0.5);
  ASSERT_NE(out, nullptr);
  for (int32_t i = 0; i < 30 * 4; ++i) ASSERT_EQ(out->bits[i], 180);
  IMAGE_Free(out);
  // An output without width and a step of 0 are both refused with null, so there is nothing to
  // free.
  EXPECT_EQ(ART_Resample(ramp, 0, 4, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(ART_Resample(ramp, 4, 4, 0, 0, 0, 1), nullptr);
  IMAGE_Free(ramp);
}
