// Error names and the outlined debug text on the screen.
#include "tests/video/display_fixture.h"
#include "video/debug_text.h"
#include "video/surfaces.h"
#include "video/ddraw_result.h"
#include "platform/window.h"
#include "platform/display_test_hooks.h"

#include <string>

TEST(ErrorNameTest, TheTwentyTwoNamesAndUndefined) {
  // Codes are held unsigned because values above 0x7FFFFFFF would be a narrowing error in an
  // int32_t initialiser; the loop's cast keeps their bits. The last two entries are unlisted
  // codes.
  const std::pair<uint32_t, const char*> names[] = {
      {0, "DD_OK"}, {0x80004001, "DDERR_UNSUPPORTED"}, {0x80004005, "DDERR_GENERIC"},
      {0x80070057, "DDERR_INVALIDPARAMS"}, {0x88760064, "DDERR_INVALIDCAPS"}, {0x8876006E, "DDERR_INVALIDCLIPLIST"},
      {0x88760082, "DDERR_INVALIDOBJECT"}, {0x88760091, "DDERR_INVALIDPIXELFORMAT"}, {0x88760096, "DDERR_INVALIDRECT"},
      {0x887600B4, "DDERR_NOALPHAHW"}, {0x887600CD, "DDERR_NOCLIPLIST"}, {0x887600FA, "DDERR_NOMIRRORHW"},
      {0x88760118, "DDERR_NORASTEROPHW"}, {0x88760122, "DDERR_NOROTATIONHW"}, {0x88760136, "DDERR_NOSTRETCHHW"},
      {0x88760154, "DDERR_NOZBUFFERHW"}, {0x887601AE, "DDERR_SURFACEBUSY"}, {0x887601C2, "DDERR_SURFACELOST"},
      {0x8876021C, "DDERR_WASSTILLDRAWING"}, {0x8876023F, "DDERR_NOBLTHW"}, {0x88760240, "DDERR_NODDROPSHW"},
      {0x88760250, "DDERR_INVALIDSURFACETYPE"}, {0x8876017C, "Undefined"}, {1, "Undefined"},
  };
  for (const auto& [code, name] : names) EXPECT_STREQ(VIDEO_ErrorName(static_cast<int32_t>(code)), name);
}

namespace {

// Bounding box of the pixels of the screen that are not black (or of a given colour).
struct Box {
  // The starting edges are inverted so that the first match replaces all four. With no match they
  // stay so and count is 0, which callers must check before using the edges.
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
};

// Matches one exact pixel value and returns inclusive edges. Pixels run row by row: at width 400,
// index 1250 is x = 50, y = 3.
Box Find(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t colour) {
  Box box;
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != colour) continue;
    int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
    ++box.count;
  }
  return box;
}

}  // namespace

class DebugTextTest : public DisplayTest {
 protected:
  // Copies the whole primary surface, so a test can compare the screen before and after a print.
  // The width goes back to the caller, who needs it to turn an index into x and y.
  std::vector<uint32_t> Primary(uint32_t* width) {
    std::vector<uint32_t> pixels;
    uint32_t height;
    DD_ReadSurface(VIDEO_Primary, &pixels, width, &height);
    return pixels;
  }
};

TEST_F(DebugTextTest, FullScreenTextIsBlackWithAWhiteOutlineAtItsPlace) {
  ChooseFullScreen(400, 300, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  // On grey both the black text and its white outline differ from the frame
  // drawn without the text.
  ASSERT_EQ(DD_BltColorFill(VIDEO_Primary, 0x404040), DD_OK);
  uint32_t width;
  const std::vector<uint32_t> without = Primary(&width);
  VIDEO_DebugPrint(50, 40, "fps: %3.2f", 12.5);
  const std::vector<uint32_t> with = Primary(&width);
  // Equal sizes let one index stand for the same pixel in both copies.
  ASSERT_EQ(with.size(), without.size());
  Box changed;
  int white = 0, black = 0, enclosed = 0;
  for (size_t i = 0; i < with.size(); ++i) {
    if (with[i] == without[i]) continue;
    int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
    changed.left = std::min(changed.left, x);
    changed.top = std::min(changed.top, y);
    changed.right = std::max(changed.right, x);
    changed.bottom = std::max(changed.bottom, y);
    // Only pure black and pure white may appear, so a smoothed glyph edge in some grey fails here.
    ASSERT_TRUE(with[i] == 0xFFFFFF || with[i] == 0x000000) << std::hex << with[i] << " at " << x << "," << y;
    if (with[i] == 0xFFFFFF) {
      ++white;
      continue;
    }
    ++black;
    // The outline is the text drawn one pixel away on each diagonal, so every
    // diagonal neighbour of a text pixel is text or outline.
    bool closed = true;
    // At width 400, pixel (60, 45) is index 18060 and its diagonals are 17659, 17661, 18459 and
    // 18461. The text must stay clear of the screen's edges, or these indices would leave the
    // picture or wrap to another row.
    for (size_t n : {i - width - 1, i - width + 1, i + width - 1, i + width + 1}) closed = closed && with[n] != without[n];
    enclosed += closed;
  }
  // Without these minimums an empty print would pass the enclosure check below as 0 == 0.
  EXPECT_GT(white, 20);
  EXPECT_GT(black, 20);
  EXPECT_EQ(enclosed, black);
  // The text is placed at 50, 40 and its outline reaches one pixel further left and up, hence 49
  // and 39. The right and bottom limits are loose because they depend on the font.
  EXPECT_GE(changed.left, 49);
  EXPECT_GE(changed.top, 39);
  EXPECT_LT(changed.right, 200);
  EXPECT_LT(changed.bottom, 70);
}

TEST_F(DebugTextTest, WindowedOriginIsThreeRightAndTwentyThreeDownFromTheOuterCorner) {
  ASSERT_TRUE(VIDEO_Open());
  SYS_Rect window;
  SYS_GetWindowRect(&window);
  VIDEO_DebugPrint(0, 0, "W");
  uint32_t width = 0;
  std::vector<uint32_t> pixels = Primary(&width);
  Box white = Find(pixels, width, 0xFFFFFF);
  // An empty box has left = 1 << 30, so the position checks mean something only after this.
  ASSERT_GT(white.count, 0);
  // The outline may start one pixel before the origin, and the glyph may begin slightly inside its
  // cell. For a window at 100, 80 the white must start at x 102 to 105 and at y 102 or below.
  EXPECT_GE(white.left, window.left + 3 - 1);
  EXPECT_LE(white.left, window.left + 3 + 2);
  EXPECT_GE(white.top, window.top + 23 - 1);
}

TEST_F(DebugTextTest, MinimisedNothingIsDrawnOrReported) {
  ASSERT_TRUE(VIDEO_Open());
  SYS_SetWindowMinimised(true);
  VIDEO_DebugPrint(0, 0, "hidden");
  // The count covers the whole test, so it shows that the print gives up before it asks for a
  // device context.
  EXPECT_EQ(DD_CallCount(DD_Op::GetDC), 0);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(DebugTextTest, LongTextIsCutAndDeviceContextFailuresAreHandled) {
  ChooseFullScreen(400, 300, 16, false);
  ASSERT_TRUE(VIDEO_Open());
  std::string longText(1000, 'x');
  // The two halves make 2000 characters once formatted.
  VIDEO_DebugPrint(0, 0, "%s%s", longText.c_str(), longText.c_str());
  DD_InjectFailure(DD_Op::GetDC, DDERR_SURFACELOST, 1);
  VIDEO_DebugPrint(0, 0, "lost");
  // Covers both the long text and the lost surface, which is passed over silently. It must come
  // before the next failure, which does raise a box.
  EXPECT_TRUE(log.boxes().empty());
  DD_InjectFailure(DD_Op::GetDC, DDERR_GENERIC, 1);
  VIDEO_DebugPrint(0, 0, "fails");
  EXPECT_TRUE(BoxContains("DDERR_GENERIC | Getting DC in DEBUG"));
  // Releasing is reached only after GetDC succeeds, so the failure injected above must be used up
  // by now. The different message tells this box from the earlier one.
  DD_InjectFailure(DD_Op::ReleaseDC, DDERR_INVALIDOBJECT, 1);
  VIDEO_DebugPrint(0, 0, "fails");
  EXPECT_TRUE(BoxContains("DDERR_INVALIDOBJECT | Releasing DC in DEBUG"));
}
