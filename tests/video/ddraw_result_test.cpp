// The log's video error line and the names of the display result codes.
#include "video/ddraw_result.h"
#include "runtime/log.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// LOG_VideoError takes its code from the global VIDEO_LastResult, so each case sets that before
// the call; the return value tells whether there was a failure.
TEST(Log, VideoErrorReportsOnlyFailures) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(false, "log.txt");
  VIDEO_LastResult = DD_OK;
  EXPECT_FALSE(LOG_VideoError("Lock"));
  // The one line was there before the check: a DD_OK result adds neither a line nor a message box.
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.boxes().empty());
  VIDEO_LastResult = DDERR_SURFACEBUSY;
  EXPECT_TRUE(LOG_VideoError("VIDEO_BackBuffer->Lock, View flip!"));
  EXPECT_EQ(capture.lines().back(), "ERROR - DDERR_SURFACEBUSY | VIDEO_BackBuffer->Lock, View flip!\n");
  EXPECT_EQ(capture.boxes().size(), 1u);
  // The global outlives this test, so the failure code must not stay behind for later ones.
  VIDEO_LastResult = DD_OK;
  LOG_Close();
}

TEST(Log, ErrorNamesCoverTheTableAndNothingElse) {
  EXPECT_STREQ(VIDEO_ErrorName(0), "DD_OK");
  EXPECT_STREQ(VIDEO_ErrorName(static_cast<int32_t>(0x887601C2u)), "DDERR_SURFACELOST");
  EXPECT_STREQ(VIDEO_ErrorName(static_cast<int32_t>(0x80070057u)), "DDERR_INVALIDPARAMS");
  EXPECT_STREQ(VIDEO_ErrorName(static_cast<int32_t>(0x88760250u)), "DDERR_INVALIDSURFACETYPE");
  // This code has the same upper half as its neighbours but no table entry, so the lookup must
  // match exactly.
  EXPECT_STREQ(VIDEO_ErrorName(static_cast<int32_t>(0x8876017Cu)), "Undefined");
  EXPECT_STREQ(VIDEO_ErrorName(1), "Undefined");
}

}  // namespace
