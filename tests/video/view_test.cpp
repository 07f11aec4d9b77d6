// Views, the current-view variables, and the word fill and copy on both paths.
#include "video/misc.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <vector>

// Checks that a view either allocates its pixels or borrows the caller's, and that making it
// current copies its geometry into global variables. The fill and copy tests then run the same
// word operations with the global switch off and on and compare the results word by word. Since
// these globals outlive a test, the switch is put back at the end.
TEST(ViewTest, CreateOwnBitsAndMakeCurrent) {
  LogCapture log;
  View* view = VIEW_Create(401, 301, 200, 150, 401, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->flags, VIEW_OWN_BITS);
  // Own pixels start on a 64-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(view->bits) % 64, 0u);
  EXPECT_TRUE(log.contains("[- Initializing a View! -]"));
  EXPECT_TRUE(log.contains("First GetMem"));
  EXPECT_TRUE(log.contains("Width: 401 Height: 301 Pointer: "));
  VIEW_SetCurrent(view);
  EXPECT_EQ(GBL_Bits, view->bits);
  EXPECT_EQ(GBL_Width, 401);
  EXPECT_EQ(GBL_Height, 301);
  EXPECT_EQ(GBL_HalfWidth, 200);
  EXPECT_EQ(GBL_HalfHeight, 150);
  EXPECT_EQ(GBL_Pitch, 401);
  // 401 pixels of 4 bytes each make 1604 bytes per row.
  EXPECT_EQ(GBL_PitchBytes, 1604);
  EXPECT_EQ(GBL_Pixels, 401 * 301);
  VIEW_Free(view);
}

TEST(ViewTest, NullViewKeepsTheCurrentOneAndReports) {
  View* view = VIEW_Create(8, 4, 4, 2, 8, nullptr);
  VIEW_SetCurrent(view);
  // Created after the view is set, so exactly one box is expected, from the null call.
  LogCapture log;
  VIEW_SetCurrent(nullptr);
  EXPECT_EQ(GBL_Bits, view->bits);
  EXPECT_EQ(GBL_Width, 8);
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_NE(log.boxes()[0].text.find("Setting a NULL view?"), std::string::npos);
  VIEW_Free(nullptr);
  EXPECT_NE(log.boxes().back().text.find("FreeMem of a NULL view?"), std::string::npos);
  VIEW_Free(view);
}

TEST(ViewTest, SharedBitsAreNeverFreedAndPitchMayBeWider) {
  std::vector<uint32_t> pixels(16 * 4, 0x12345678);
  LogCapture log;
  View* view = VIEW_Create(10, 4, 5, 2, 16, pixels.data());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->flags, VIEW_SHARED_BITS);
  EXPECT_TRUE(log.contains("Shared Mem"));
  VIEW_SetCurrent(view);
  // Counts pitch times height, 16 * 4 = 64, not the 10 * 4 = 40 visible pixels.
  EXPECT_EQ(GBL_Pixels, 64);
  VIEW_Free(view);
  EXPECT_EQ(pixels[0], 0x12345678u);  // still ours, still intact
}

TEST(ViewTest, ImpossibleSizeFailsCleanly) {
  LogCapture log;
  // In 32 bits this width times height would wrap around to 1, so a narrow product would make the
  // request look tiny instead of impossible.
  EXPECT_EQ(VIEW_Create(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF, nullptr), nullptr);
  EXPECT_NE(log.text().find("Not enough memory to get a buffer bits"), std::string::npos);
}

TEST(MiscTest, FillAndCopyOnBothPathsMatchThePlainLoop) {
  for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 64u, 1001u}) {
    for (bool wide : {false, true}) {
      GBL_UseMMX = wide;
      // One extra word on either side acts as a guard against writes outside the range; it also
      // keeps the pointers valid for a count of 0.
      std::vector<uint32_t> destination(count + 2, 0xDEADBEEF), source(count + 2);
      // The multiplier is odd, so the wrapped products differ for different i and a misplaced word
      // shows.
      for (uint32_t i = 0; i < source.size(); ++i) source[i] = i * 2654435761u;
      EXPECT_EQ(MISC_Fill32(destination.data() + 1, 0x00ABCDEF, count), 0x00ABCDEFu);
      for (uint32_t i = 1; i <= count; ++i) ASSERT_EQ(destination[i], 0x00ABCDEFu) << count << wide;
      EXPECT_EQ(destination[0], 0xDEADBEEFu);
      EXPECT_EQ(destination[count + 1], 0xDEADBEEFu);
      MISC_Copy32(destination.data() + 1, source.data() + 1, count);
      for (uint32_t i = 1; i <= count; ++i) ASSERT_EQ(destination[i], source[i]) << count << wide;
      EXPECT_EQ(destination[count + 1], 0xDEADBEEFu);
    }
  }
  // Other tests read this global too.
  GBL_UseMMX = false;
}

TEST(MiscTest, OddCountOnTheWidePathWritesOneWordThenPairs) {
  // Three words from an address that is only 4-byte aligned: the single word first,
  // then one 64-bit pair that lands 8-byte aligned.
  alignas(8) uint32_t words[6] = {0, 0, 0, 0, 0, 0};
  MISC_Fill32Wide(words + 1, 7, 3);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(words[2], 7u);
  EXPECT_EQ(words[3], 7u);
  // The word behind the range must stay untouched, as a second pair would overwrite it.
  EXPECT_EQ(words[4], 0u);
}
