// The window's scalers: the vector versions give the plain one's words to the
// last bit, at the sizes the window meets and at odd ones, and write nothing
// outside the target; the smooth one is bilinear with pixel centres mapped
// onto each other; the sharp one makes whole-factor blocks; bad pictures are
// refused without a write.
#include "platform/picture_scale.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sizes {
  int32_t fromWidth, fromHeight, toWidth, toHeight;
};

// The sizes of a 400 x 300 frame in the windows and screens the program
// fills (1440 x 1080 full screen, 1024 x 768 the first window, whole factors,
// a tall narrow window) and small and odd ones round the edges.
const Sizes kSizes[] = {
    {400, 300, 1440, 1080}, {400, 300, 1024, 768}, {400, 300, 800, 600}, {400, 300, 1200, 900},
    {400, 300, 360, 270},   {400, 300, 400, 300},  {1, 1, 5, 3},         {3, 2, 7, 5},
    {7, 5, 3, 2},           {2, 9, 13, 1},         {401, 3, 1203, 10},   {5, 5, 1, 1},
};

std::string Name(const Sizes& s) {
  return std::to_string(s.fromWidth) + "x" + std::to_string(s.fromHeight) + " to " + std::to_string(s.toWidth) + "x" +
         std::to_string(s.toHeight);
}

constexpr uint32_t kGuard = 0xA5A5A5A5u;
constexpr int32_t kMargin = 5;  // guard words right of each row and rows above and below

// A target picture inside guard words: rows of `width + kMargin` words, with
// kMargin guard rows above and below.
struct Guarded {
  Guarded(int32_t width, int32_t height)
      : pitch(width + kMargin), words(static_cast<size_t>(pitch) * (height + 2 * kMargin), kGuard),
        picture{words.data() + static_cast<size_t>(kMargin) * pitch, width, height, pitch} {}
  // Every word outside the picture is still a guard.
  bool GuardsIntact() const {
    for (size_t i = 0; i < words.size(); ++i) {
      int64_t row = static_cast<int64_t>(i / pitch) - kMargin, column = static_cast<int64_t>(i % pitch);
      bool inside = row >= 0 && row < picture.height && column < picture.width;
      if (!inside && words[i] != kGuard) return false;
    }
    return true;
  }
  uint32_t At(int32_t x, int32_t y) const { return picture.pixels[static_cast<size_t>(y) * pitch + x]; }
  int32_t pitch;
  std::vector<uint32_t> words;
  DD_Picture picture;
};

std::vector<uint32_t> RandomWords(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> words(count);
  for (uint32_t& w : words) w = random() & 0x00FFFFFFu;
  return words;
}

}  // namespace

// Every vector set against the plain versions, smooth and sharp, on random
// frames (a row pitch longer than the row, too), guards checked.
TEST(PictureScaleTest, VectorVersionsGiveThePlainWordsAndStayInside) {
  std::vector<DD_ScaleSet> sets = {DD_SCALE_SSE2};
  if (SYS_CpuHasAvx2()) sets.push_back(DD_SCALE_AVX2);
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(Name(s));
    int32_t fromPitch = s.fromWidth + 3;
    std::vector<uint32_t> frame = RandomWords(static_cast<size_t>(fromPitch) * s.fromHeight, s.toWidth * 31u + s.toHeight);
    DD_ConstPicture from{frame.data(), s.fromWidth, s.fromHeight, fromPitch};
    for (bool smooth : {true, false}) {
      Guarded expected(s.toWidth, s.toHeight);
      (smooth ? DD_ScaleSmoothPlain : DD_ScaleSharpPlain)(from, expected.picture);
      ASSERT_TRUE(expected.GuardsIntact());
      for (DD_ScaleSet set : sets) {
        SCOPED_TRACE(std::string(smooth ? "smooth" : "sharp") + (set == DD_SCALE_AVX2 ? " avx2" : " sse2"));
        DD_ScaleLoops loops = DD_ScaleLoopsFor(set);
        Guarded got(s.toWidth, s.toHeight);
        // Twice: the second call reuses the workspace of the first.
        for (int pass = 0; pass < 2; ++pass) (smooth ? loops.smooth : loops.sharp)(from, got.picture);
        EXPECT_TRUE(got.GuardsIntact());
        int wrong = 0;
        for (int32_t y = 0; y < s.toHeight; ++y)
          for (int32_t x = 0; x < s.toWidth; ++x)
            if (got.At(x, y) != expected.At(x, y) && wrong++ < 3)
              ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got.At(x, y) << " instead of "
                            << expected.At(x, y);
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Smooth is bilinear with centres on centres: a frame of linear ramps (red
// across, green down, blue constant) reads back as the ramps at each screen
// pixel's place in the frame, within rounding, and the edges hold the outer
// values instead of running past them.
TEST(PictureScaleTest, SmoothIsBilinearWithCentresOnCentres) {
  const Sizes cases[] = {{64, 48, 230, 173}, {64, 48, 40, 30}, {100, 100, 301, 99}};
  for (const Sizes& s : cases) {
    SCOPED_TRACE(Name(s));
    std::vector<uint32_t> frame(static_cast<size_t>(s.fromWidth) * s.fromHeight);
    auto red = [&](double x) { return 20 + x * 200 / (s.fromWidth - 1); };
    auto green = [&](double y) { return 10 + y * 230 / (s.fromHeight - 1); };
    for (int32_t y = 0; y < s.fromHeight; ++y)
      for (int32_t x = 0; x < s.fromWidth; ++x)
        frame[static_cast<size_t>(y) * s.fromWidth + x] = static_cast<uint32_t>(std::lround(red(x))) << 16 |
                                                          static_cast<uint32_t>(std::lround(green(y))) << 8 | 0x77u;
    Guarded got(s.toWidth, s.toHeight);
    DD_ScalePicture(DD_ConstPicture{frame.data(), s.fromWidth, s.fromHeight, s.fromWidth}, got.picture, true);
    double worst = 0;
    for (int32_t y = 0; y < s.toHeight; ++y)
      for (int32_t x = 0; x < s.toWidth; ++x) {
        double u = std::clamp((x + 0.5) * s.fromWidth / s.toWidth - 0.5, 0.0, s.fromWidth - 1.0);
        double v = std::clamp((y + 0.5) * s.fromHeight / s.toHeight - 0.5, 0.0, s.fromHeight - 1.0);
        uint32_t p = got.At(x, y);
        worst = std::max({worst, std::fabs(((p >> 16) & 255) - red(u)), std::fabs(((p >> 8) & 255) - green(v)),
                          std::fabs((p & 255) - 0x77 + 0.0)});
        ASSERT_EQ(p >> 24, 0u);
      }
    EXPECT_LE(worst, 1.5);
  }
}

// Sharp at a whole factor: each frame pixel is a k x k block of its own word;
// at a factor of one the picture is copied.
TEST(PictureScaleTest, SharpMakesWholeFactorBlocks) {
  std::vector<uint32_t> frame = RandomWords(40 * 30, 7);
  for (int32_t k : {1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(k);
    Guarded got(40 * k, 30 * k);
    DD_ScalePicture(DD_ConstPicture{frame.data(), 40, 30, 40}, got.picture, false);
    EXPECT_TRUE(got.GuardsIntact());
    int wrong = 0;
    for (int32_t y = 0; y < 30 * k; ++y)
      for (int32_t x = 0; x < 40 * k; ++x) wrong += got.At(x, y) != frame[static_cast<size_t>(y / k) * 40 + x / k];
    EXPECT_EQ(wrong, 0);
  }
}

// Pictures that cannot be scaled are left alone: no memory, empty or
// negative sizes, a pitch shorter than a row.
TEST(PictureScaleTest, BadPicturesWriteNothing) {
  std::vector<uint32_t> frame = RandomWords(16 * 16, 3);
  struct Case {
    const char* name;
    DD_ConstPicture from;
    int32_t toWidth, toHeight, toPitchShort;
  };
  const Case cases[] = {
      {"no frame memory", DD_ConstPicture{nullptr, 16, 16, 16}, 8, 8, 0},
      {"frame width 0", DD_ConstPicture{frame.data(), 0, 16, 16}, 8, 8, 0},
      {"frame height negative", DD_ConstPicture{frame.data(), 16, -4, 16}, 8, 8, 0},
      {"frame pitch short", DD_ConstPicture{frame.data(), 16, 16, 15}, 8, 8, 0},
      {"target pitch short", DD_ConstPicture{frame.data(), 16, 16, 16}, 8, 8, 1},
  };
  std::vector<DD_ScaleLoops> versions = {DD_ScaleLoopsFor(DD_SCALE_PLAIN), DD_ScaleLoopsFor(DD_SCALE_SSE2)};
  if (SYS_CpuHasAvx2()) versions.push_back(DD_ScaleLoopsFor(DD_SCALE_AVX2));
  for (const Case& c : cases)
    for (const DD_ScaleLoops& loops : versions)
      for (DD_Scaler scaler : {loops.smooth, loops.sharp}) {
        SCOPED_TRACE(c.name);
        Guarded target(c.toWidth, c.toHeight);
        std::fill(target.words.begin(), target.words.end(), kGuard);
        DD_Picture to = target.picture;
        to.pitch -= c.toPitchShort ? to.pitch - to.width + 1 : 0;
        scaler(c.from, to);
        EXPECT_TRUE(std::all_of(target.words.begin(), target.words.end(), [](uint32_t w) { return w == kGuard; }));
        // Nor does a target without memory or size fail.
        scaler(DD_ConstPicture{frame.data(), 16, 16, 16}, DD_Picture{nullptr, 8, 8, 8});
        scaler(DD_ConstPicture{frame.data(), 16, 16, 16}, DD_Picture{target.words.data(), 0, 8, 8});
        EXPECT_TRUE(std::all_of(target.words.begin(), target.words.end(), [](uint32_t w) { return w == kGuard; }));
      }
}
