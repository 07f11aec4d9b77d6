// Frame presentation: profiler, frame-rate counter, title scroll and icon.
#include "tests/video/display_fixture.h"
#include "profile/fps.h"
#include "profile/frame.h"
#include "profile/profiler.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/display_test_hooks.h"

#include <string>

namespace {

// A clock the test drives: ticks in ms, a 1000 Hz performance counter, and a
// time-stamp counter that counts its own reads.
uint32_t ticks = 0;
uint64_t performance = 0;
uint64_t stamps = 0;
int stampReads = 0;

const SYS_Clock kTestClock{
    [] { return ticks; },
    [] { return performance; },
    []() -> uint64_t { return 1000; },
    [] {
      ++stampReads;
      return stamps += 10;
    },
    [](uint32_t) {},
};

}  // namespace

class ProfileTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ticks = 1000;
    performance = 0;
    stamps = 0;
    stampReads = 0;
    SYS_SetClock(&kTestClock);
    FRAME_TitleScroll = FrameTitleScroll{true, 0, 0, 0};
  }
  void TearDown() override {
    PROFILE_Close();
    DisplayTest::TearDown();
  }
  uint32_t ScreenPixel(int32_t x, int32_t y) {
    std::vector<uint32_t> pixels;
    uint32_t width, height;
    DD_ReadSurface(VIDEO_Primary, &pixels, &width, &height);
    return pixels[y * width + x];
  }
};

TEST_F(ProfileTest, WithProfilingOffNothingIsTimedOrPainted) {
  ASSERT_TRUE(VIDEO_Open());
  PROFILE_Init(16, false);
  EXPECT_FALSE(GBL_ShowProfile);
  int readsAfterInit = stampReads;
  uint32_t callsAfterInit = PROFILE_State.sections[0].calls;
  PROFILE_BeginFrame();
  PROFILE_Begin(0);
  PROFILE_End();
  PROFILE_EndFrame();
  PROFILE_Paint();
  EXPECT_EQ(stampReads, readsAfterInit);
  EXPECT_EQ(PROFILE_State.sections[0].calls, callsAfterInit);
  EXPECT_EQ(DD_CallCount(DD_Op::GetDC), 0);
}

TEST_F(ProfileTest, InitMeasuresTheOverheadAndNamesSections) {
  PROFILE_Init(16, true);
  // Each begin/end pair reads the counter twice, 10 apart: 10 ticks per pair, plus 3.
  EXPECT_EQ(PROFILE_State.overhead, 13u);
  EXPECT_STREQ(PROFILE_State.sections[5].name, "Undefined!");
  EXPECT_TRUE(log.contains("Initializing Profile"));
  PROFILE_SetSection(1, "Flip from Video", 0x0000FF);
  PROFILE_SetSection(16, "beyond", 0);
  EXPECT_STREQ(PROFILE_State.sections[1].name, "Flip from Video");
}

TEST_F(ProfileTest, ASectionNotCalledHasNoLegendRow) {
  ChooseFullScreen(640, 480, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  PROFILE_Init(16, true);
  PROFILE_SetSection(0, "unused", 0x00FF00);
  PROFILE_SetSection(1, "used", 0xFF0000);  // COLORREF blue
  PROFILE_BeginFrame();
  PROFILE_Begin(1);
  stamps += 1000;
  PROFILE_End();
  PROFILE_EndFrame();
  PROFILE_Paint();
  // The first legend square (x0 + 2 .. x0 + 18, y0 + 30 ..) shows the used section's colour.
  EXPECT_EQ(ScreenPixel(10, 38), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(2, 30), 0x000000u);  // its black outline
  EXPECT_NE(ScreenPixel(10, 54), 0x0000FFu);
  EXPECT_FALSE(PROFILE_State.frameOpen);
}

TEST_F(ProfileTest, AFrameOfZeroLengthPaintsWithoutDividingByZero) {
  ChooseFullScreen(640, 480, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  PROFILE_Init(16, true);
  PROFILE_State.frameOpen = true;
  PROFILE_State.frameStart = PROFILE_State.frameEnd = 500;
  for (uint32_t i = 0; i < PROFILE_State.count; ++i) PROFILE_State.sections[i].calls = 0;
  PROFILE_State.sections[0].calls = 1;
  PROFILE_State.sections[0].total = PROFILE_State.overhead;
  PROFILE_State.frameEnd += PROFILE_State.overhead;
  PROFILE_Paint();
  EXPECT_EQ(PROFILE_State.frameTime, 0u);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(ProfileTest, PaintReportsDeviceContextFailuresButNotALostScreen) {
  ASSERT_TRUE(VIDEO_Open());
  PROFILE_Init(16, true);
  PROFILE_BeginFrame();
  DD_InjectFailure(DD_Op::GetDC, DDERR_SURFACELOST, 1);
  PROFILE_Paint();
  EXPECT_TRUE(log.boxes().empty());
  PROFILE_BeginFrame();
  DD_InjectFailure(DD_Op::GetDC, DDERR_GENERIC, 1);
  PROFILE_Paint();
  EXPECT_TRUE(BoxContains("DDERR_GENERIC | Getting DC in PROFILE_Paint"));
  PROFILE_BeginFrame();
  DD_InjectFailure(DD_Op::ReleaseDC, DDERR_GENERIC, 1);
  PROFILE_Paint();
  EXPECT_TRUE(BoxContains("DDERR_GENERIC | Releasing DC in PROFILE_Paint"));
}

TEST_F(ProfileTest, FrameRateIsZeroUntilThirtyTwoFramesThenMeasured) {
  ASSERT_TRUE(VIDEO_Open());
  FPS_Init(true);
  for (int i = 0; i < 31; ++i) {
    performance += 10;
    FPS_Paint();
  }
  EXPECT_EQ(FPS_Rate(), 0.0f);
  performance += 10;  // 32 frames in 320 ms
  FPS_Paint();
  EXPECT_FLOAT_EQ(FPS_Rate(), 100.0f);
  for (int i = 0; i < 32; ++i) FPS_Paint();  // no time passed: the rate stays
  EXPECT_FLOAT_EQ(FPS_Rate(), 100.0f);
  GBL_ShowFps = false;
}

// The counter shows the rate of the frames it counted: after a spell with the
// text off (F12) or the window minimised it measures again from the first
// frame it sees, not from its last reading before the spell.
TEST_F(ProfileTest, FrameRateAfterASpellUncountedIsTheRateReached) {
  struct Spell {
    const char* name;
    bool minimised;  // else switched off
  };
  ASSERT_TRUE(VIDEO_Open());
  for (const Spell& spell : {Spell{"switched off", false}, Spell{"minimised", true}}) {
    SCOPED_TRACE(spell.name);
    performance = 0;
    FPS_Init(true);
    for (int i = 0; i < 32; ++i) {
      performance += 14;  // 1000 Hz: 32 frames in 448 ms
      FPS_Paint();
    }
    EXPECT_NEAR(FPS_Rate(), 71.43f, 0.01f);
    for (int i = 0; i < 5; ++i) FPS_Paint();  // part of a measurement, then the spell
    if (spell.minimised) {
      SYS_SetWindowMinimised(true);
    } else {
      GBL_ShowFps = false;
    }
    for (int i = 0; i < 700; ++i) {  // ten seconds at 70 fps, not counted
      performance += 14;
      FPS_Paint();
    }
    SYS_SetWindowMinimised(false);
    GBL_ShowFps = true;
    for (int i = 0; i <= 32; ++i) {  // the first frame back, then 32 frames at 50 fps
      performance += 20;
      FPS_Paint();
      if (i == 31) {
        EXPECT_NEAR(FPS_Rate(), 71.43f, 0.01f) << "measured before 32 frames were seen";
      }
    }
    EXPECT_NEAR(FPS_Rate(), 50.0f, 0.01f);
    EXPECT_EQ(FPS_FramesSinceMeasure(), 0u);
  }
  for (int i = 0; i < 5; ++i) FPS_Paint();
  EXPECT_EQ(FPS_FramesSinceMeasure(), 5u);
  GBL_ShowFps = false;
}

TEST_F(ProfileTest, TitleScrollStepsThroughTheDefaultText) {
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  ASSERT_EQ(std::string(GBL_Config.ScrollText).size(), 31u);
  FRAME_Present();  // the first normal frame sets the caption
  EXPECT_EQ(SYS_GetWindowText(), GBL_Config.Caption);
  SYS_SetWindowMinimised(true);
  for (int step = 1; step <= 63; ++step) {
    ticks += 80;
    FRAME_Present();
    std::string title = SYS_GetWindowText();
    ASSERT_EQ(title.size(), 24u);
    if (step < 8) {
      EXPECT_EQ(title, std::string(24, ' ')) << step;
    } else if (step == 8) {
      EXPECT_EQ(title, std::string(23, ' ') + "T");
    } else if (step == 31) {
      EXPECT_EQ(title, "Talorvex presents Dunor-");
    } else if (step == 63) {
      EXPECT_EQ(title, std::string(24, ' '));
    }
  }
  EXPECT_EQ(FRAME_TitleScroll.position, -31);
  ticks += 79;  // too early for a step
  FRAME_Present();
  EXPECT_EQ(FRAME_TitleScroll.position, -31);
  SYS_SetWindowMinimised(false);
  FRAME_Present();
  EXPECT_EQ(SYS_GetWindowText(), GBL_Config.Caption);
}

TEST_F(ProfileTest, MinimisedFramesBecomeTheWindowIcon) {
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  SYS_SetWindowMinimised(true);
  FRAME_Present();
  const SYS_Icon* icon = SYS_GetClassIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(SYS_IconPixels(icon)[5 * 32 + 3], PatternPixel(36, 12));
  view->bits[0] = 0x00123456;
  FRAME_Present();
  EXPECT_EQ(SYS_IconPixels(SYS_GetClassIcon())[4 * 32], 0x00123456u);
  EXPECT_EQ(DD_CallCount(DD_Op::Lock), 0);  // nothing presented while minimised
  SYS_DestroyIcon(SYS_SetClassIcon(nullptr));
}

TEST_F(ProfileTest, PresentShowsTheFrameWithTheOverlaysOnTheScreen) {
  ChooseWindowed(640, 480, false);
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  PROFILE_Init(16, true);
  PROFILE_SetSection(0, "Flip from Memory", 0xFF0000);
  PROFILE_SetSection(1, "Flip from Video", 0x0000FF);
  FPS_Init(true);
  PROFILE_BeginFrame();
  FRAME_Present();
  std::vector<uint32_t> screen;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
  ASSERT_EQ(width, 640u);
  EXPECT_EQ(screen[200 * 640 + 300], PatternPixel(180, 110));
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 80; ++x) white += screen[y * 640 + x] == 0xFFFFFF;
  EXPECT_GT(white, 10);  // the frame-rate text in the border
  EXPECT_EQ(PROFILE_State.sections[0].calls, 0u);  // a new frame began after the paint
  GBL_ShowFps = false;
}
