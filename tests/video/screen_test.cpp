// The screen's hand-over to the window: shared memory against the plain copy
// of every frame (the same screen and surfaces after every step, in every
// display set-up), what each hand-over copies, and no copies into a window
// that nobody sees.
#include "tests/video/display_fixture.h"
#include "profile/fps.h"
#include "profile/frame.h"
#include "video/debug_text.h"
#include "video/present.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"
#include "platform/picture_scale.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the screen and the two surfaces hold after one step.
struct Snapshot {
  std::vector<uint32_t> screen, primary, back;
  uint32_t screenWidth = 0, screenHeight = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  uint32_t width, height;
  DD_ReadScreen(&s.screen, &s.screenWidth, &s.screenHeight);
  DD_ReadSurface(VIDEO_Primary, &s.primary, &width, &height);
  DD_ReadSurface(VIDEO_BackBuffer, &s.back, &width, &height);
  return s;
}

// A display set-up: full screen or windowed, size, depth, window position.
struct DisplaySetup {
  const char* name;
  bool fullScreen;
  uint32_t width, height;
  uint8_t bpp;
  int32_t windowX, windowY;
};

}  // namespace

class ScreenTest : public DisplayTest {
 protected:
  // A smaller display than the fixture's keeps the pictures compared small.
  void SetUp() override {
    DisplayTest::SetUp();
    DD_SetFakeDisplays({DD_FakeDisplay{"Screen test", 640, 512, 32, {{640, 512}, {400, 300}, {320, 240}}}});
  }
  void TearDown() override {
    DD_SetScreenSharing(true);
    GBL_ShowFps = false;
    DisplayTest::TearDown();
  }

  void Choose(const DisplaySetup& setup) {
    GBL_Config.FixedScreen = 0;
    if (setup.fullScreen) {
      ChooseFullScreen(setup.width, setup.height, setup.bpp, false);
    } else {
      ChooseWindowed(setup.width, setup.height, false);
      SYS_NoteWindowCreated(setup.windowX, setup.windowY, static_cast<int32_t>(setup.width) + 6,
                            static_cast<int32_t>(setup.height) + 23, false);
    }
  }

  // Eight frames with the frame-rate text, a changing view, and between
  // them the other ways a screen is written: a colour fill, a lock of the
  // primary surface, text, lost surfaces.
  std::vector<Snapshot> Play(const DisplaySetup& setup, bool share) {
    DD_SetScreenSharing(share);
    Choose(setup);
    EXPECT_TRUE(VIDEO_Open()) << setup.name;
    MakePatternView();
    FPS_Init(true);
    std::vector<Snapshot> steps;
    for (int frame = 0; frame < 8; ++frame) {
      for (int32_t i = 0; i < GBL_Width * GBL_Height; i += 7) GBL_Bits[i] += static_cast<uint32_t>(frame * 0x010203);
      if (frame == 2) DD_BltColorFill(VIDEO_Primary, 0x1234);
      if (frame == 4) {
        DD_SurfaceDesc desc{};
        if (DD_Lock(VIDEO_Primary, &desc) == DD_OK) {
          std::memset(static_cast<uint8_t*>(desc.surface) + desc.pitch * 7, 0x5A, desc.pitch);
          DD_Unlock(VIDEO_Primary);
        }
      }
      if (frame == 5) DD_LoseSurfaces();
      FRAME_Present();
      if (frame == 6) {
        VIDEO_DebugPrint(30, 40, "frame %d", frame);
        DD_PublishScreen(VIDEO_Primary);
      }
      steps.push_back(Take());
    }
    GBL_ShowFps = false;
    VIEW_Free(view);
    view = nullptr;
    VIDEO_Close();
    return steps;
  }
};

TEST_F(ScreenTest, SharedHandOverShowsExactlyWhatTheCopiesShow) {
  const DisplaySetup setups[] = {
      {"full screen 32", true, 320, 240, 32, 0, 0},
      {"full screen 24", true, 320, 240, 24, 0, 0},
      {"full screen 16", true, 400, 300, 16, 0, 0},
      {"window filling the display", false, 600, 460, 32, 0, 0},
      {"window partly off the display", false, 600, 460, 32, 100, 120},
      {"window larger than the display", false, 640, 512, 32, 0, 0},
      {"small window", false, 200, 150, 32, 10, 10},
      {"window over most of the display", false, 500, 400, 32, 50, 40},
  };
  for (const DisplaySetup& setup : setups) {
    std::vector<Snapshot> copied = Play(setup, false), shared = Play(setup, true);
    ASSERT_EQ(copied.size(), shared.size());
    for (size_t step = 0; step < copied.size(); ++step)
      EXPECT_TRUE(copied[step] == shared[step]) << setup.name << ", frame " << step;
  }
}

// Per frame nothing at all is copied to hand the screen over, in full screen
// (the memory the surface gets back already holds the rest of the display)
// and in a window of any size (the screen is the back buffer's memory, which
// the frame's Blt would have copied); without sharing every frame is copied
// whole.
TEST_F(ScreenTest, HandOverCopiesOnlyWhatTheWindowDoesNotCover) {
  struct Case {
    DisplaySetup setup;
    bool share;
    uint64_t atMost, atLeast;  // bytes per frame
  };
  const Case cases[] = {
      {{"full screen", true, 320, 240, 32, 0, 0}, true, 0, 0},
      {{"full screen, copies", true, 320, 240, 32, 0, 0}, false, 320 * 240 * 4, 320 * 240 * 4},
      {{"window filling the display", false, 600, 460, 32, 0, 0}, true, 0, 0},
      {{"window larger than the display", false, 640, 512, 32, 0, 0}, true, 0, 0},
      {{"window over most of the display", false, 500, 400, 32, 50, 40}, true, 0, 0},
      {{"small window", false, 200, 150, 32, 10, 10}, true, 0, 0},
      {{"small window, copies", false, 200, 150, 32, 10, 10}, false, 200 * 150 * 4, 200 * 150 * 4},
  };
  for (const Case& c : cases) {
    DD_SetScreenSharing(c.share);
    Choose(c.setup);
    ASSERT_TRUE(VIDEO_Open());
    MakePatternView();
    FRAME_Present();  // the first two frames may copy what the set-up drew
    FRAME_Present();
    uint64_t before = DD_HandOverBytes();
    for (int frame = 0; frame < 5; ++frame) FRAME_Present();
    uint64_t perFrame = (DD_HandOverBytes() - before) / 5;
    EXPECT_LE(perFrame, c.atMost) << c.setup.name;
    EXPECT_GE(perFrame, c.atLeast) << c.setup.name;
    VIEW_Free(view);
    view = nullptr;
    VIDEO_Close();
  }
}

// The whole frame path in a window, from the view to the published screen,
// copies the frame once (the view into the back buffer): the Blt onto the
// screen is never carried out, since the screen shows the back buffer's
// memory, and the back buffer's next lock keeps nothing the frame covers.
TEST_F(ScreenTest, AWindowedFrameIsCopiedOnceOnItsWayToTheScreen) {
  const DisplaySetup setups[] = {
      {"window filling the display", false, 640, 512, 32, 0, 0},
      {"small window", false, 200, 150, 32, 10, 10},
      {"window partly off the display", false, 600, 460, 32, 100, 120},
  };
  for (const DisplaySetup& setup : setups) {
    Choose(setup);
    ASSERT_TRUE(VIDEO_Open()) << setup.name;
    MakePatternView();
    FRAME_Present();
    FRAME_Present();
    uint64_t blt = DD_BltBytes(), handOver = DD_HandOverBytes();
    for (int frame = 0; frame < 5; ++frame) {
      GBL_Bits[frame] ^= 0xFFFFFF;
      FRAME_Present();
      std::vector<uint32_t> screen;
      uint32_t width = 0, height = 0;
      ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
      EXPECT_EQ(screen[frame] & 0xFFFFFF, GBL_Bits[frame] & 0xFFFFFF) << setup.name;
    }
    EXPECT_EQ(DD_BltBytes(), blt) << setup.name;
    EXPECT_EQ(DD_HandOverBytes(), handOver) << setup.name;
    VIEW_Free(view);
    view = nullptr;
    VIDEO_Close();
  }
}

// A Blt onto the screen that is left pending still behaves as a copy made at
// once: later writes to its source do not reach the screen, writes to the
// screen land over it, and the screen's pixels read back as copied.
TEST_F(ScreenTest, APendingBltIsTheCopyItStandsFor) {
  Choose(DisplaySetup{"small window", false, 200, 150, 32, 10, 10});
  ASSERT_TRUE(VIDEO_Open());
  MakePatternView();
  FRAME_Present();
  std::vector<uint32_t> back, primary, screen;
  uint32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
  ASSERT_TRUE(DD_ReadSurface(VIDEO_BackBuffer, &back, &width, &height));
  ASSERT_EQ(DD_BltColorFill(VIDEO_BackBuffer, 0x00ABCDEF), DD_OK);  // after the frame's Blt

  SYS_Rect window, client;
  SYS_GetWindowRect(&window);
  SYS_GetClientRect(&client);
  ASSERT_TRUE(DD_ReadScreen(&screen, &screenWidth, &screenHeight));
  ASSERT_EQ(screenWidth, width);
  EXPECT_EQ(screen, back);
  uint32_t displayWidth = 0, displayHeight = 0;
  ASSERT_TRUE(DD_ReadSurface(VIDEO_Primary, &primary, &displayWidth, &displayHeight));
  int32_t left = window.left + 4, top = window.top + 23;
  for (uint32_t y = 0; y < height; y += 7)
    for (uint32_t x = 0; x < width; x += 5)
      ASSERT_EQ(primary[(top + y) * displayWidth + left + x], back[y * width + x]) << x << "," << y;

  // Text on the screen after the next frame's Blt shows over that frame.
  FRAME_Present();
  VIDEO_DebugPrint(5, 5, "text");
  DD_PublishScreen(VIDEO_Primary);
  ASSERT_TRUE(DD_ReadScreen(&screen, &screenWidth, &screenHeight));
  ASSERT_TRUE(DD_ReadSurface(VIDEO_BackBuffer, &back, &width, &height));
  size_t differ = 0;
  for (size_t i = 0; i < screen.size(); ++i) differ += screen[i] != back[i];
  EXPECT_GT(differ, 0u);
  EXPECT_LT(differ, screen.size() / 10);
  VIEW_Free(view);
  view = nullptr;
  VIDEO_Close();
}

// Text over a scaled screen (the profiler, the frame rate) makes the demo
// thread draw the stretched frame itself; it is drawn as the window draws the
// frame without text: smooth with the smooth look, sharp pixels on the largest
// whole factor with the sharp one. Everything but the text is exactly the
// frame scaled by the window's scaler, black around it and where the window
// leaves the display.
TEST_F(ScreenTest, TextOverTheScaledScreenKeepsItsFilter) {
  const DisplaySetup setups[] = {
      {"full screen", true, 640, 512, 32, 0, 0},
      {"window partly off the display", false, 600, 460, 32, 0, 0},
  };
  for (const DisplaySetup& setup : setups)
    for (bool smooth : {true, false}) {
      SCOPED_TRACE(std::string(setup.name) + (smooth ? ", smooth" : ", sharp"));
      GBL_Config.Looped = smooth;
      if (setup.fullScreen) {
        ChooseFullScreen(setup.width, setup.height, setup.bpp, true);
      } else {
        ChooseWindowed(setup.width, setup.height, true);
        SYS_NoteWindowCreated(setup.windowX, setup.windowY, static_cast<int32_t>(setup.width) + 6,
                              static_cast<int32_t>(setup.height) + 23, false);
      }
      ASSERT_TRUE(VIDEO_Open());
      // The window moved to hang over the display's bottom-right corner.
      DD_SurfaceDesc display{};
      ASSERT_EQ(DD_GetSurfaceDesc(VIDEO_Primary, &display), DD_OK);
      int32_t left = 0, top = 0;
      if (!setup.fullScreen) {
        SYS_NoteWindowCreated(static_cast<int32_t>(display.width) - 400, static_cast<int32_t>(display.height) - 300,
                              static_cast<int32_t>(setup.width) + 6, static_cast<int32_t>(setup.height) + 23, false);
        left = static_cast<int32_t>(display.width) - 396;
        top = static_cast<int32_t>(display.height) - 277;
      }
      MakePatternView();
      FRAME_Present();
      VIDEO_DebugPrint(30, 40, "frame %d", 1);
      DD_PublishScreen(VIDEO_Primary);
      std::vector<uint32_t> screen, frame;
      uint32_t width = 0, height = 0, frameWidth = 0, frameHeight = 0;
      ASSERT_TRUE(DD_ReadScreen(&screen, &width, &height));
      ASSERT_TRUE(DD_ReadSurface(VIDEO_BackBuffer, &frame, &frameWidth, &frameHeight));
      ASSERT_EQ(width, setup.width);
      ASSERT_EQ(height, setup.height);
      ASSERT_EQ(frameWidth, 400u);
      // Where the window puts the frame on a screen of its own size.
      auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
      DD_Rect place =
          DD_PicturePlace(width, height, DD_FittedRect(DD_Rect{0, 0, w, h}, 400, 300), 400, 300, w, h, true, !smooth);
      std::vector<uint32_t> expected(width * height, 0);
      DD_ScalePicture(DD_ConstPicture{frame.data(), 400, 300, 400},
                      DD_Picture{expected.data() + place.top * w + place.left, place.right - place.left,
                                 place.bottom - place.top, w},
                      smooth);
      // The client area's part on the display.
      int differ = 0, lowX = w, lowY = h, highX = -1, highY = -1;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          bool shown = left + x < static_cast<int32_t>(display.width) && top + y < static_cast<int32_t>(display.height);
          uint32_t want = shown ? expected[y * w + x] & 0xFFFFFF : 0;
          if ((screen[y * w + x] & 0xFFFFFF) == want) continue;
          ++differ;
          lowX = std::min(lowX, x), highX = std::max(highX, x), lowY = std::min(lowY, y), highY = std::max(highY, y);
        }
      // The text, and nothing else, differs.
      EXPECT_GT(differ, 20);
      EXPECT_LT(highX - lowX, 120) << lowX << "," << lowY << " to " << highX << "," << highY;
      EXPECT_LT(highY - lowY, 30) << lowX << "," << lowY << " to " << highX << "," << highY;
      VIEW_Free(view);
      view = nullptr;
      VIDEO_Close();
    }
}

// Headless the window shows nothing: published screens stay in the mailbox
// (where tests read them) and are never copied into the window.
TEST(ScreenHeadlessTest, NothingIsCopiedIntoAWindowNobodySees) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(SYS_CreateMainWindow("headless", 0, 0, 326, 263, false, nullptr));
  EXPECT_FALSE(SYS_WindowShowsFrames());
  DD_Object* object = nullptr;
  ASSERT_EQ(DD_DirectDrawCreate(nullptr, &object), DD_OK);
  ASSERT_EQ(DD_SetCooperativeLevel(object, false), DD_OK);
  DD_Surface* primary = nullptr;
  ASSERT_EQ(DD_CreateSurface(object, DD_SurfaceRequest{DD_KIND_PRIMARY, 0, 0}, &primary), DD_OK);
  uint64_t before = DD_WindowCopies();
  for (int frame = 0; frame < 3; ++frame) {
    DD_PublishScreen(primary);
    while (SYS_DispatchOneMessage(0)) {
    }
  }
  EXPECT_EQ(DD_WindowCopies(), before);
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(DD_ReadScreen(&pixels, &width, &height));
  EXPECT_EQ(width, 320u);
  DD_ReleaseObject(object);
  SYS_DestroyMainWindow();
}

namespace present_hook {

struct Seen {
  int calls = 0;
  uint32_t width = 0, height = 0, bpp = 0;
  int32_t pitch = 0;
  uint32_t first = 0, last = 0;
};
Seen seen;

void Hook(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t pitch, uint32_t bpp) {
  ++seen.calls;
  seen.width = width;
  seen.height = height;
  seen.pitch = pitch;
  seen.bpp = bpp;
  std::memcpy(&seen.first, pixels, 4);
  std::memcpy(&seen.last, pixels + static_cast<size_t>(height - 1) * pitch + (width - 1) * 4, 4);
}

// The capture program takes every screen through the hook, on the publishing
// thread, and the window's mailbox is left alone meanwhile.
TEST(ScreenPresentHookTest, ScreensGoToTheHookInsteadOfTheWindow) {
  DD_Object* object = nullptr;
  ASSERT_EQ(DD_DirectDrawCreate(nullptr, &object), DD_OK);
  ASSERT_EQ(DD_SetCooperativeLevel(object, true), DD_OK);
  ASSERT_EQ(DD_SetDisplayMode(object, 64, 48, 32), DD_OK);
  DD_Surface* primary = nullptr;
  DD_Surface* back = nullptr;
  ASSERT_EQ(DD_CreateSurface(object, DD_SurfaceRequest{DD_KIND_FLIPCHAIN, 0, 0}, &primary), DD_OK);
  ASSERT_EQ(DD_GetAttachedSurface(primary, &back), DD_OK);
  std::vector<uint32_t> before, after;
  uint32_t width = 0, height = 0;
  bool hadScreen = DD_ReadScreen(&before, &width, &height);

  DD_SetPresentHook(Hook);
  ASSERT_EQ(DD_BltColorFill(back, 0x123456), DD_OK);
  ASSERT_EQ(DD_Flip(primary, true), DD_OK);
  DD_PublishScreen(primary);
  DD_SetPresentHook(nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.width, 64u);
  EXPECT_EQ(seen.height, 48u);
  EXPECT_EQ(seen.bpp, 32u);
  EXPECT_GE(seen.pitch, 64 * 4);
  EXPECT_EQ(seen.first & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(seen.last & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(DD_ReadScreen(&after, &width, &height), hadScreen);
  EXPECT_EQ(after, before);

  DD_PublishScreen(primary);  // without the hook: the window's path again
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(DD_ReadScreen(&after, &width, &height));
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(after[0], 0x123456u);
  DD_ReleaseObject(object);
}

}  // namespace present_hook
