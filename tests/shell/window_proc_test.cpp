// Window procedure: key states and the actions on key release.
#include "shell/window_proc.h"
#include "runtime/globals.h"
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

class WindowProc : public ::testing::Test {
 protected:
  void SetUp() override {
    GBL_Quit = false;
    GBL_ShowProfile = false;
    GBL_ShowFps = false;
    GBL_MMXDetected = true;
    GBL_UseMMX = true;
    for (auto& key : GBL_Keys) key = 0;
  }
  void TearDown() override { SetUp(); }
  static void Release(uint32_t key) { WND_Procedure(SYS_WM_KEYUP, key); }
};

TEST_F(WindowProc, EscapeQuitsOnReleaseOnly) {
  WND_Procedure(SYS_WM_KEYDOWN, SYS_VK_ESCAPE);
  EXPECT_EQ(GBL_Keys[SYS_VK_ESCAPE], 1);
  EXPECT_FALSE(GBL_Quit);
  Release(SYS_VK_ESCAPE);
  EXPECT_EQ(GBL_Keys[SYS_VK_ESCAPE], 0);
  EXPECT_TRUE(GBL_Quit);
}

TEST_F(WindowProc, FunctionKeysToggleTheirFlags) {
  Release(SYS_VK_F8);
  Release(SYS_VK_F12);
  Release(SYS_VK_F11);
  EXPECT_TRUE(GBL_ShowProfile);
  EXPECT_TRUE(GBL_ShowFps);
  EXPECT_FALSE(GBL_UseMMX);
  Release(SYS_VK_F8);
  Release(SYS_VK_F12);
  Release(SYS_VK_F11);
  EXPECT_FALSE(GBL_ShowProfile);
  EXPECT_FALSE(GBL_ShowFps);
  EXPECT_TRUE(GBL_UseMMX);
  EXPECT_FALSE(GBL_Quit);
}

TEST_F(WindowProc, F11WithoutMmxChangesNothing) {
  GBL_MMXDetected = false;
  GBL_UseMMX = false;
  Release(SYS_VK_F11);
  EXPECT_FALSE(GBL_UseMMX);
}

TEST_F(WindowProc, DestroyEndsTheProduction) {
  WND_Procedure(SYS_WM_DESTROY, 0);
  EXPECT_TRUE(GBL_Quit);
}

TEST_F(WindowProc, OtherKeysOnlyTrackTheirState) {
  WND_Procedure(SYS_WM_KEYDOWN, 'A');
  EXPECT_EQ(GBL_Keys['A'], 1);
  Release('A');
  EXPECT_EQ(GBL_Keys['A'], 0);
  EXPECT_FALSE(GBL_Quit || GBL_ShowFps || GBL_ShowProfile);
}

}  // namespace
