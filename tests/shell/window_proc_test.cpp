// Window procedure: key states and the actions on key release.
#include "shell/window_proc.h"
#include "shell/config.h"
#include "shell/control_channel.h"
#include "shell/edit_mode.h"
#include "runtime/settings.h"
#include "runtime/globals.h"
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

// The window procedure works on process-wide globals, so the fixture gives the flags and key
// states known values around every test.
class WindowProc : public ::testing::Test {
 protected:
  void SetUp() override {
    GBL_Quit = false;
    GBL_ShowProfile = false;
    GBL_ShowFps = false;
    // Both MMX flags start true so that F11 has something to switch off; the test without MMX
    // clears both itself.
    GBL_MMXDetected = true;
    GBL_UseMMX = true;
    for (auto& key : GBL_Keys) key = 0;
  }
  // Running SetUp again keeps a flag set here, GBL_Quit above all, from reaching later tests in
  // the same process.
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
  // The second round returns each flag to its starting value, which shows that a release toggles
  // the flag and does not merely set it. No key-down is sent: the release alone acts.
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

namespace {

// In the edit mode the author's keys become commands of the control channel;
// Escape still ends the run, and outside the edit mode the keys do nothing new.
TEST_F(WindowProc, EditModeKeysBecomeCommands) {
  std::string line;
  // Commands left in the channel by earlier code would be taken for this test's, so it is emptied
  // first.
  while (CONTROL_Next(&line)) {
  }
  Release(SYS_VK_SPACE);
  EXPECT_FALSE(CONTROL_Next(&line)) << "not in the edit mode";
  // Entering the edit mode also changes the configuration: menu, full screen and archive are all
  // off afterwards.
  EDIT_Configure("");
  EXPECT_EQ(GBL_Config.Menu, 0);
  EXPECT_EQ(GBL_Config.FullScreen, 0);
  EXPECT_EQ(GBL_Config.TDFEnabled, 0);
  struct Key {
    uint32_t key;
    const char* command;
  } keys[] = {{SYS_VK_SPACE, "toggle"},  {SYS_VK_LEFT, "beat -1"}, {SYS_VK_RIGHT, "beat +1"},
              {SYS_VK_PRIOR, "bar -1"},  {SYS_VK_NEXT, "bar +1"},  {SYS_VK_HOME, "seek 0"},
              {SYS_VK_TAB, "overlay"},   {SYS_VK_F8, "profile"}};
  for (const Key& k : keys) {
    Release(k.key);
    // One command is taken per release, so a key that queued two would put the next comparison out
    // of step; the check after Escape covers the last key.
    ASSERT_TRUE(CONTROL_Next(&line)) << k.command;
    EXPECT_EQ(line, k.command);
  }
  EXPECT_FALSE(GBL_ShowProfile) << "F8 is the per-entry profile in the edit mode";
  Release(SYS_VK_ESCAPE);
  EXPECT_TRUE(GBL_Quit);
  EXPECT_FALSE(CONTROL_Next(&line));
  // SetUp resets neither the edit mode nor GBL_Config, so the test puts both back itself.
  EDIT_On = false;
  CFG_LoadDefaults();
}

}  // namespace
