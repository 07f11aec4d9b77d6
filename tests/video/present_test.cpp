// Presentation: pixel conversions, centring, the 8-bit case, lost surfaces,
// blits and flips, and the frame icon.
#include "tests/video/display_fixture.h"
#include "video/present.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "runtime/parallel.h"
#include "runtime/settings.h"
#include "runtime/simd.h"
#include "platform/window.h"
#include "platform/display_test_hooks.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// Copies the two bytes because a byte buffer need not be aligned for a 16-bit read.
uint16_t Word(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}

}  // namespace

struct ConversionCase {
  uint32_t source;
  uint16_t word555, word565;
};

TEST(ConvertRowTest, WhiteGreyAndPrimariesIn555And565) {
  // Each channel keeps its top bits. Grey 0x80 becomes 16 in five bits and 32 in six, so 555 gives
  // 0x4210 and 565 gives 0x8410. For 0x07 five bits leave 0 but six leave 1, hence 0x0020 in 565
  // alone.
  const ConversionCase cases[] = {
      {0xFFFFFF, 0x7FFF, 0xFFFF}, {0x808080, 0x4210, 0x8410}, {0x000000, 0x0000, 0x0000},
      {0xFF0000, 0x7C00, 0xF800}, {0x00FF00, 0x03E0, 0x07E0}, {0x0000FF, 0x001F, 0x001F},
      {0xFF070707, 0x0000, 0x0020},  // the top byte is ignored; low bits truncate
  };
  for (const ConversionCase& c : cases) {
    uint8_t out[2];
    VIDEO_ConvertRow15(out, &c.source, 1);
    EXPECT_EQ(Word(out), c.word555) << std::hex << c.source;
    VIDEO_ConvertRow16(out, &c.source, 1);
    EXPECT_EQ(Word(out), c.word565) << std::hex << c.source;
  }
}

TEST(ConvertRowTest, TwentyFourBitsAreBlueGreenRedBytes) {
  const uint32_t source[2] = {0x00123456, 0xFF808080};
  uint8_t out[7] = {0, 0, 0, 0, 0, 0, 0xEE};
  VIDEO_ConvertRow24(out, source, 2);
  const uint8_t expected[7] = {0x56, 0x34, 0x12, 0x80, 0x80, 0x80, 0xEE};  // nothing past the row
  EXPECT_EQ(std::memcmp(out, expected, 7), 0);
  // A row of no pixels writes nothing, so the buffer still holds the previous result.
  VIDEO_ConvertRow24(out, source, 0);
  EXPECT_EQ(std::memcmp(out, expected, 7), 0);
}

// The vector conversions against the pixel-by-pixel ones: random pixels, every
// row length up to 80 and four destination offsets, with AVX2 and without;
// the bytes after the row keep their guard value.
TEST(ConvertRowTest, VectorRowsMatchThePlainOnes) {
  using Convert = void (*)(uint8_t*, const uint32_t*, uint32_t);
  // The byte count is per destination pixel; it sizes the buffers and tells where the guard bytes
  // begin.
  struct Pair {
    Convert fast, plain;
    uint32_t bytes;
  };
  const Pair pairs[] = {{VIDEO_ConvertRow15, VIDEO_ConvertRow15Plain, 2},
                        {VIDEO_ConvertRow16, VIDEO_ConvertRow16Plain, 2},
                        {VIDEO_ConvertRow24, VIDEO_ConvertRow24Plain, 3}};
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(5);
  std::vector<uint32_t> source(81);
  for (bool avx2 : {true, false}) {
    SIMD_AllowAvx2(avx2);
    for (const Pair& pair : pairs)
      for (uint32_t count = 0; count <= 80; ++count)
        for (uint32_t offset = 0; offset < 4; ++offset) {
          for (uint32_t& p : source) p = static_cast<uint32_t>(random());
          // Both buffers start out equal, so comparing them whole also covers the bytes before the
          // offset.
          std::vector<uint8_t> fast(offset + count * pair.bytes + 16, 0xEE), plain(fast);
          pair.fast(fast.data() + offset, source.data(), count);
          pair.plain(plain.data() + offset, source.data(), count);
          ASSERT_EQ(fast, plain) << "avx2 " << avx2 << " bytes " << pair.bytes << " count " << count;
          // The comparison above would pass if both conversions overran the row in the same way,
          // so the guard bytes are checked on their own.
          for (size_t i = offset + count * pair.bytes; i < fast.size(); ++i) ASSERT_EQ(fast[i], 0xEE);
        }
  }
  // The switch outlives the test, so it is put back for the tests that follow.
  SIMD_AllowAvx2(true);
}

using PresentTest = DisplayTest;

// The byte count is given separately because it does not follow from dividing the depth by 8: 15
// bits also take two bytes.
struct DepthCase {
  uint8_t bpp;
  uint32_t bytesPerPixel;
};

class PresentDepthTest : public DisplayTest, public ::testing::WithParamInterface<DepthCase> {};

// 400 × 300 in 800 × 600: the frame's first pixel lands at (200, 150), byte
// offset 150 × pitch + 200 × bytes per pixel; the borders stay black.
TEST_P(PresentDepthTest, TheFrameIsCentredAndConvertedExactly) {
  const DepthCase& c = GetParam();
  ChooseFullScreen(800, 600, c.bpp, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  // Two known colours replace the first pattern pixels, so that the expected values can be written
  // out for each depth.
  view->bits[0] = 0xFFFFFFFF;
  view->bits[1] = 0x00808080;
  VIDEO_FlipFromMemory();
  DD_SurfaceDesc desc{};
  ASSERT_EQ(DD_Lock(VIDEO_BackBuffer, &desc), DD_OK);
  const auto* base = static_cast<const uint8_t*>(desc.surface);
  const uint8_t* first = base + 150 * desc.pitch + 200 * c.bytesPerPixel;
  const uint8_t* before = first - c.bytesPerPixel;
  for (uint32_t i = 0; i < c.bytesPerPixel; ++i) EXPECT_EQ(before[i], 0) << "border";
  // Starting from zero, a copy of two, three or four bytes leaves the rest of the value clear, and
  // one comparison type serves all depths.
  uint32_t white = 0, grey = 0;
  std::memcpy(&white, first, c.bytesPerPixel);
  std::memcpy(&grey, first + c.bytesPerPixel, c.bytesPerPixel);
  switch (c.bpp) {
    case 15: EXPECT_EQ(white, 0x7FFFu); EXPECT_EQ(grey, 0x4210u); break;
    case 16: EXPECT_EQ(white, 0xFFFFu); EXPECT_EQ(grey, 0x8410u); break;
    case 24: EXPECT_EQ(white, 0xFFFFFFu); EXPECT_EQ(grey, 0x808080u); break;
    // At 32 bits the source's top byte arrives too, so white is 0xFFFFFFFF here but 0xFFFFFF at 24
    // bits.
    default: EXPECT_EQ(white, 0xFFFFFFFFu); EXPECT_EQ(grey, 0x00808080u); break;
  }
  // The last pixel of the frame and the one right of it.
  const uint8_t* last = base + 449 * desc.pitch + 599 * c.bytesPerPixel;
  // The frame ends at column 200 + 399 = 599 and row 150 + 299 = 449. The pattern there is
  // 0x1481A4, which stays nonzero even when cut to five bits per channel.
  uint32_t lastValue = 0, rightValue = 0;
  std::memcpy(&lastValue, last, c.bytesPerPixel);
  std::memcpy(&rightValue, last + c.bytesPerPixel, c.bytesPerPixel);
  EXPECT_NE(lastValue, 0u);
  EXPECT_EQ(rightValue, 0u);
  DD_Unlock(VIDEO_BackBuffer);
}

// The rows converted by the worker pool's threads give the bytes that one
// thread gives, border and all.
TEST_P(PresentDepthTest, TheSameBytesOnAnyNumberOfThreads) {
  const DepthCase& c = GetParam();
  ChooseFullScreen(800, 600, c.bpp, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  auto present = [](int32_t threads) {
    PARALLEL_SetThreads(threads);
    DD_SurfaceDesc desc{};
    EXPECT_EQ(DD_Lock(VIDEO_BackBuffer, &desc), DD_OK);
    // Fills the whole buffer, row padding included, before each run. A row that some thread left
    // out would keep 0x5A and differ from the single-threaded result.
    std::memset(desc.surface, 0x5A, static_cast<size_t>(desc.pitch) * desc.height);
    DD_Unlock(VIDEO_BackBuffer);
    VIDEO_FlipFromMemory();
    EXPECT_EQ(DD_Lock(VIDEO_BackBuffer, &desc), DD_OK);
    const auto* bytes = static_cast<const uint8_t*>(desc.surface);
    // Copied while the lock is held, since the surface pointer is only good until the unlock.
    std::vector<uint8_t> copy(bytes, bytes + static_cast<size_t>(desc.pitch) * desc.height);
    DD_Unlock(VIDEO_BackBuffer);
    PARALLEL_SetThreads(1);
    return copy;
  };
  std::vector<uint8_t> one = present(1);
  EXPECT_EQ(present(5), one);
  EXPECT_EQ(present(8), one);
}

// Names the instances Bits15 to Bits32; GoogleTest needs these names to be unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(Depths, PresentDepthTest,
                         ::testing::Values(DepthCase{15, 2}, DepthCase{16, 2}, DepthCase{24, 3}, DepthCase{32, 4}),
                         [](const auto& info) { return "Bits" + std::to_string(info.param.bpp); });

// Full screen at 32 bits the rows go to the back buffer past the caches:
// every pixel of frames whose rows start and end anywhere within a 32-byte
// line arrives, and nothing around the frame is written.
TEST_F(PresentTest, StreamedRowsCarryEveryPixelAndNothingMore) {
  // A width of 401 starts at column 199, byte 796 of its row, which is 28 past a multiple of 32;
  // 400 starts at byte 800, exactly on one. The small sizes cover short rows.
  const int sizes[][2] = {{401, 301}, {37, 5}, {400, 300}, {33, 2}};
  for (bool avx2 : {true, false})
    for (const auto& size : sizes) {
      SIMD_AllowAvx2(avx2);
      // The frame size has to be set before ChooseFullScreen, which copies it into the VIDEO_
      // globals.
      GBL_Config.FixedWidth = size[0];
      GBL_Config.FixedHeight = size[1];
      ChooseFullScreen(800, 600, 32, false);
      ASSERT_TRUE(VIDEO_Open());
      MakePatternView();
      VIDEO_FlipFromMemory();
      uint32_t width = 0, height = 0;
      std::vector<uint32_t> pixels = BackBufferPixels(&width, &height);
      // Integer division puts the odd pixel on the right and at the bottom: a width of 401 leaves
      // 199 columns on the left and 200 on the right.
      int32_t x0 = (800 - size[0]) / 2, y0 = (600 - size[1]) / 2, wrong = 0;
      for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
          bool inside = x >= x0 && x < x0 + size[0] && y >= y0 && y < y0 + size[1];
          uint32_t expected = inside ? PatternPixel(x - x0, y - y0) : 0u;
          // Mismatches are counted, so a bad frame gives one failure and not up to 480,000.
          wrong += pixels[static_cast<size_t>(y) * 800 + x] != expected;
        }
      EXPECT_EQ(wrong, 0) << size[0] << "x" << size[1] << " avx2 " << avx2;
      // Each size needs its own view and its own display, so both are given up before the next
      // round.
      VIEW_Free(view);
      view = nullptr;
      VIDEO_Close();
    }
  SIMD_AllowAvx2(true);
}

TEST_F(PresentTest, TheRedMaskDecidesBetween555And565) {
  for (uint8_t bpp : {15, 16}) {
    ChooseFullScreen(400, 300, bpp, false);
    ASSERT_TRUE(VIDEO_Open());
    DD_SurfaceDesc desc{};
    ASSERT_EQ(DD_Lock(VIDEO_BackBuffer, &desc), DD_OK);
    DD_Unlock(VIDEO_BackBuffer);
    // Both depths report 16 bits per pixel, so only the mask tells them apart: five red bits
    // starting at bit 10 or at bit 11.
    EXPECT_EQ(desc.rgbBitCount, 16u);
    EXPECT_EQ(desc.redMask, bpp == 15 ? 0x7C00u : 0xF800u);
    VIDEO_Close();
  }
}

TEST_F(PresentTest, AnEightBitDisplayIsNeverWritten) {
  ChooseFullScreen(800, 600, 8, false);
  ASSERT_TRUE(VIDEO_Open());
  // Filled after the opening and before the flip, so anything the flip wrote, borders included,
  // would replace 0x55.
  DD_BltColorFill(VIDEO_BackBuffer, 0x55);
  MakePatternView();
  VIDEO_FlipFromMemory();
  DD_SurfaceDesc desc{};
  ASSERT_EQ(DD_Lock(VIDEO_BackBuffer, &desc), DD_OK);
  const auto* bytes = static_cast<const uint8_t*>(desc.surface);
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x) ASSERT_EQ(bytes[y * desc.pitch + x], 0x55);
  DD_Unlock(VIDEO_BackBuffer);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(PresentTest, AScreenSmallerThanTheFrameShowsItsMiddleWithoutWritingOutside) {
  ChooseFullScreen(320, 200, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  VIDEO_FlipFromMemory();
  uint32_t width, height;
  std::vector<uint32_t> pixels = BackBufferPixels(&width, &height);
  ASSERT_EQ(width, 320u);
  // The part cut off is split evenly: (400 − 320) / 2 = 40 columns and (300 − 200) / 2 = 50 rows.
  // The screen's last pixel (319, 199) therefore shows frame pixel (359, 249).
  EXPECT_EQ(pixels[0], PatternPixel(40, 50));
  EXPECT_EQ(pixels[199 * 320 + 319], PatternPixel(359, 249));
}

TEST_F(PresentTest, WithoutACurrentViewTheFlipOnlyReports) {
  ASSERT_TRUE(VIDEO_Open());
  uint32_t* saved = GBL_Bits;
  GBL_Bits = nullptr;
  VIDEO_FlipFromMemory();
  GBL_Bits = saved;
  EXPECT_TRUE(BoxContains("GBL_Bits is NULL and view can't flip"));
  // The missing pixels are noticed before the back buffer is locked, so nothing has to be undone.
  EXPECT_EQ(DD_CallCount(DD_Op::Lock), 0);
}

TEST_F(PresentTest, ALostBackBufferIsRestoredAndTheFrameGoesOn) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  DD_LoseSurfaces();
  VIDEO_FlipFromMemory();
  EXPECT_EQ(DD_CallCount(DD_Op::Restore), 2);
  EXPECT_TRUE(log.boxes().empty());
  uint32_t width, height;
  // Pixel 5 is compared because the pattern gives 0x230005 there, while pixel 0 is black in the
  // pattern as well as in an untouched buffer.
  EXPECT_EQ(BackBufferPixels(&width, &height)[5], PatternPixel(5, 0));
}

TEST_F(PresentTest, ALockThatFailsAgainAfterTheRestoreSkipsTheFrame) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  // Two failures are needed: the first lock and the one tried again after the restore. With one,
  // the second attempt would succeed and the frame would be drawn.
  DD_InjectFailure(DD_Op::Lock, DDERR_SURFACELOST, 2);
  VIDEO_FlipFromMemory();
  EXPECT_TRUE(BoxContains("DDERR_SURFACELOST | VIDEO_BackBuffer->Lock, View flip!"));
  // No lock was obtained, so there must be no unlock either.
  EXPECT_EQ(DD_CallCount(DD_Op::Unlock), 0);
  uint32_t width, height;
  EXPECT_EQ(BackBufferPixels(&width, &height)[5], 0u);
}

TEST_F(PresentTest, OtherLockAndUnlockFailuresAreNamed) {
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  DD_InjectFailure(DD_Op::Lock, DDERR_SURFACEBUSY, 1);
  VIDEO_FlipFromMemory();
  EXPECT_TRUE(BoxContains("DDERR_SURFACEBUSY | VIDEO_BackBuffer->Lock, View flip!"));
  // The single lock failure is used up by now, so this flip gets as far as the unlock.
  DD_InjectFailure(DD_Op::Unlock, DDERR_GENERIC, 1);
  VIDEO_FlipFromMemory();
  EXPECT_TRUE(BoxContains("DDERR_GENERIC | VIDEO_BackBuffer->Unlock, View flip!"));
}

TEST_F(PresentTest, WindowedFrameLandsInTheClientAreaCentred) {
  ChooseWindowed(640, 480, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  VIDEO_FlipFromMemory();
  // The frame travels in two steps, from the view to the back buffer and from there to the primary
  // surface; publishing then makes it readable as the screen.
  VIDEO_FlipFromVideo();
  DD_PublishScreen(VIDEO_Primary);
  std::vector<uint32_t> screen;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 480u);
  // The margins are (640 − 400) / 2 = 120 and (480 − 300) / 2 = 90, so the frame's last pixel
  // lands at (120 + 399, 90 + 299) = (519, 389).
  EXPECT_EQ(screen[90 * 640 + 120], PatternPixel(0, 0));
  EXPECT_EQ(screen[389 * 640 + 519], PatternPixel(399, 299));
  EXPECT_EQ(screen[89 * 640 + 120], 0u);
  EXPECT_EQ(screen[90 * 640 + 119], 0u);
}

TEST_F(PresentTest, WindowedScaledFrameIsStretchedOverTheClientArea) {
  ChooseWindowed(800, 600, true);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  VIDEO_FlipFromMemory();
  VIDEO_FlipFromVideo();
  DD_PublishScreen(VIDEO_Primary);
  std::vector<uint32_t> screen;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
  ASSERT_EQ(width, 800u);
  // 800 × 600 is exactly twice the frame, so each frame pixel covers a 2 × 2 block: (401, 333)
  // shows frame pixel (200, 166), with no blending.
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {799, 599}, {401, 333}})
    EXPECT_EQ(screen[y * 800 + x], PatternPixel(x / 2, y / 2)) << x << "," << y;
}

// A scaled frame keeps its shape in a client area of another shape: a
// stretched 4:3 picture in the middle, black bars beside it (over whatever the
// area held), handed to the window as the frame itself, unstretched, and read
// back exactly as the stretch onto the primary surface would have made it.
TEST_F(PresentTest, WindowedScaledFrameKeepsItsShapeBetweenBlackBars) {
  ChooseWindowed(1000, 600, true);  // 800 x 600 for the picture, bars of 100
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  VIDEO_FlipFromMemory();
  // Taken after the copy into the back buffer, so that only what the second flip copies would
  // count.
  uint64_t bltBytes = DD_BltBytes();
  VIDEO_FlipFromVideo();
  DD_PublishScreen(VIDEO_Primary);
  EXPECT_EQ(DD_BltBytes(), bltBytes) << "the stretch is left to the window";
  std::vector<uint32_t> screen;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
  ASSERT_EQ(width, 1000u);
  ASSERT_EQ(height, 600u);
  // The bar's width comes off before halving: (501, 333) shows frame pixel (200, 166), and (899,
  // 599) the last one, (399, 299).
  for (auto [x, y] : {std::pair{100, 0}, {101, 1}, {899, 599}, {501, 333}})
    EXPECT_EQ(screen[y * 1000 + x], PatternPixel((x - 100) / 2, y / 2)) << x << "," << y;
  // The bars cover columns 0 to 99 and 900 to 999; columns 99 and 900 are the ones that touch the
  // picture.
  for (auto [x, y] : {std::pair{0, 0}, {99, 599}, {900, 0}, {999, 300}}) EXPECT_EQ(screen[y * 1000 + x], 0u) << x;

  std::vector<uint32_t> primary;
  uint32_t displayWidth = 0, displayHeight = 0;
  ASSERT_TRUE(DD_ReadSurface(VIDEO_Primary, &primary, &displayWidth, &displayHeight));  // carries the Blt out
  // Reading the primary surface made the pending stretch happen, so the check for an unchanged
  // count had to come before that read.
  EXPECT_GT(DD_BltBytes(), bltBytes);
  SYS_Rect window;
  SYS_GetWindowRect(&window);
  // The primary surface covers the whole display and the screen only the client area, so the
  // window's client origin is added to find the same pixel in both.
  int32_t left = window.left + SYS_CLIENT_LEFT, top = window.top + SYS_CLIENT_TOP;
  for (uint32_t y = 0; y < 600; y += 7)
    for (uint32_t x = 0; x < 1000; x += 3)
      ASSERT_EQ(primary[(top + y) * displayWidth + left + x], screen[y * 1000 + x]) << x << "," << y;
}

TEST(FittedRectTest, TheLargestRectangleOfTheShapeInTheMiddle) {
  struct Case {
    DD_Rect area;
    uint32_t width, height;
    DD_Rect fitted;
  };
  // The tighter side decides. In 1920 × 1080 the height does: 1080 × 4 / 3 = 1440 wide, leaving
  // 240 on each side. In 400 × 800 the width does: 300 high, leaving 250 above and below. An area
  // of one pixel must not shrink to nothing.
  for (const Case& c : {Case{{0, 0, 1920, 1080}, 400, 300, {240, 0, 1680, 1080}},
                        Case{{0, 0, 400, 800}, 400, 300, {0, 250, 400, 550}},
                        Case{{10, 20, 810, 620}, 400, 300, {10, 20, 810, 620}},
                        Case{{0, 0, 1280, 1024}, 400, 300, {0, 32, 1280, 992}},
                        Case{{5, 5, 6, 6}, 400, 300, {5, 5, 6, 6}}}) {
    DD_Rect got = DD_FittedRect(c.area, c.width, c.height);
    EXPECT_TRUE(got.left == c.fitted.left && got.top == c.fitted.top && got.right == c.fitted.right &&
                got.bottom == c.fitted.bottom)
        << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

// Where the window draws the screen: scaled to fill (shape kept) or 1:1 in the
// middle, and with sharp pixels shrunk to the largest whole multiple.
TEST(PicturePlaceTest, FillKeepsTheShapeAndSharpPixelsTakeWholeFactors) {
  // The inside rectangle is the part of the area that holds the picture; the block is the frame
  // size from which whole factors are counted.
  struct Case {
    const char* name;
    uint32_t areaWidth, areaHeight;
    DD_Rect inside;
    uint32_t blockWidth, blockHeight;
    int32_t outputWidth, outputHeight;
    bool fill, sharp;
    DD_Rect place;
  };
  // In the sharp case 1920 / 400 = 4.8 and 1080 / 300 = 3.6, so the factor is 3 and 1200 × 900 is
  // placed at (360, 90). An output smaller than the frame has no whole factor and gets a plain
  // fit. Unscaled pictures are still shrunk when too large: 800 × 600 in 400 × 400 becomes 400 ×
  // 300 at row 50.
  const Case cases[] = {
      {"frame filling a 16:9 monitor", 400, 300, {0, 0, 400, 300}, 400, 300, 1920, 1080, true, false,
       {240, 0, 1680, 1080}},
      {"screen of a smaller mode", 1024, 768, {0, 0, 1024, 768}, 400, 300, 1280, 1024, true, false,
       {0, 32, 1280, 992}},
      {"tall narrow window", 1024, 768, {0, 0, 1024, 768}, 400, 300, 360, 700, true, false, {0, 215, 360, 485}},
      {"sharp: three times", 1024, 768, {0, 0, 1024, 768}, 400, 300, 1920, 1080, true, true, {360, 90, 1560, 990}},
      {"sharp: smaller than the frame", 400, 300, {0, 0, 400, 300}, 400, 300, 200, 150, true, true, {0, 0, 200, 150}},
      {"not scaled: 1:1 in the middle", 1024, 768, {312, 234, 712, 534}, 400, 300, 1920, 1080, false, false,
       {760, 390, 1160, 690}},
      {"not scaled, window too small", 800, 600, {0, 0, 800, 600}, 800, 600, 400, 400, false, false,
       {0, 50, 400, 350}},
  };
  for (const Case& c : cases) {
    DD_Rect got = DD_PicturePlace(c.areaWidth, c.areaHeight, c.inside, c.blockWidth, c.blockHeight, c.outputWidth,
                                  c.outputHeight, c.fill, c.sharp);
    EXPECT_TRUE(got.left == c.place.left && got.top == c.place.top && got.right == c.place.right &&
                got.bottom == c.place.bottom)
        << c.name << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST_F(PresentTest, FlipFromVideoDoesNothingWhileMinimised) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  // Minimised only after the opening, so that the set-up's own flips are made and the count below
  // shows whether a further one followed.
  SYS_SetWindowMinimised(true);
  VIDEO_FlipFromVideo();
  EXPECT_EQ(DD_CallCount(DD_Op::Flip), 2);  // the two of the set-up only
}

TEST_F(PresentTest, AFlipStillDrawingLeavesThePictureWithoutAMessage) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  VIDEO_FlipFromMemory();
  DD_InjectFailure(DD_Op::Flip, DDERR_WASSTILLDRAWING, 1);
  VIDEO_FlipFromVideo();
  EXPECT_TRUE(log.boxes().empty());
  std::vector<uint32_t> primary;
  uint32_t width, height;
  DD_ReadSurface(VIDEO_Primary, &primary, &width, &height);
  // The refused flip leaves the primary surface black at this pixel, where the pattern would give
  // 0x230005.
  EXPECT_EQ(primary[5], 0u);
  // The frame is not drawn again: the back buffer still holds it, and the next flip that succeeds
  // shows it.
  VIDEO_FlipFromVideo();
  DD_ReadSurface(VIDEO_Primary, &primary, &width, &height);
  EXPECT_EQ(primary[5], PatternPixel(5, 0));
}

TEST_F(PresentTest, FlipFailuresOtherThanStillDrawingAreNamed) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  DD_InjectFailure(DD_Op::Flip, DDERR_GENERIC, 1);
  VIDEO_FlipFromVideo();
  EXPECT_TRUE(BoxContains("DDERR_GENERIC | Video flip!"));
  DD_LoseSurfaces();
  // Drops the message of the first failure, so that the empty log below speaks for the lost
  // surfaces alone.
  log.clear();
  VIDEO_FlipFromVideo();
  EXPECT_EQ(DD_CallCount(DD_Op::Restore), 2);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(PresentTest, IconOf400x300SamplesEveryTwelfthPixelBetweenBlackBands) {
  // No display is opened: the icon is made from the current view alone.
  MakePatternView();
  SYS_Icon* icon = VIDEO_FrameIcon();
  const uint32_t* pixels = SYS_IconPixels(icon);
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 32; ++c) {
      // A 4:3 frame fills 32 × 300 / 400 = 24 of the 32 icon rows, leaving bands of four. Columns
      // and rows advance by 400 / 32 = 12 after truncation, so icon row 10, column 1 shows frame
      // pixel (12, 72).
      uint32_t expected = r >= 4 && r < 28 ? PatternPixel(c * 12, (r - 4) * 12) : 0u;
      ASSERT_EQ(pixels[r * 32 + c], expected) << r << "," << c;
    }
  }
  // The test owns the icon, and its pixels are read before it is destroyed.
  SYS_DestroyIcon(icon);
}

TEST_F(PresentTest, IconOfAnOddFrameStaysInsideTheView) {
  GBL_Config.FixedWidth = 40;
  GBL_Config.FixedHeight = 300;  // taller than wide: every icon row is used
  ChooseWindowed(40, 300, false);
  MakePatternView();
  // The step has to follow the frame's size: the step of 12 used for a 400-pixel width would reach
  // column 372 in a row of 40.
  SYS_Icon* icon = VIDEO_FrameIcon();
  EXPECT_EQ(SYS_IconPixels(icon)[0], PatternPixel(0, 0));
  SYS_DestroyIcon(icon);
}

