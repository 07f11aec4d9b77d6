/*
 * Puts the process-wide display state into a known condition around each test and gives tests
 * helpers to pick a display mode and compare pixels. SetUp ends with a 400 × 300 window chosen, so
 * a test can call VIDEO_Open at once or choose another mode first. The choosers open nothing; they
 * store the choice in globals and in the window record. MakePatternView takes its size from the
 * frame size stored there, so it has to follow them.
 */
#include "tests/video/display_fixture.h"
#include "shell/config.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"
#include "platform/window.h"

void DisplayTest::SetUp() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  CFG_Load();
  GBL_Config.Menu = 0;
  DD_SetFakeDisplays({DD_FakeDisplay{"Test display", 1280, 1024, 32, {{1280, 1024}, {800, 600}, {640, 480}}}});
  DD_ResetTestState();
  SYS_SetClock(nullptr);
  SYS_SetWindowMinimised(false);
  GBL_UseMMX = false;
  GBL_ShowFps = false;
  GBL_ShowProfile = false;
  ChooseWindowed(400, 300, false);
  log.clear();
}

void DisplayTest::TearDown() {
  // A test that frees the view itself sets the pointer to null, so that it is not freed a second
  // time here.
  if (view) VIEW_Free(view);
  view = nullptr;
  VIDEO_Close();
  DD_SetFakeDisplays({});
  DD_ResetTestState();
  SYS_SetClock(nullptr);
  SYS_SetWindowMinimised(false);
  // Counted after VIDEO_Close, so a surface or object left alive fails the very test that left it.
  EXPECT_EQ(DD_LiveSurfaceCount(), 0);
  EXPECT_EQ(DD_LiveObjectCount(), 0);
}

void DisplayTest::ChooseWindowed(uint32_t width, uint32_t height, bool scaled) {
  GBL_Config.FixedScaled = scaled;
  VIDEO_Windowed = true;
  VIDEO_ScreenWidth = width;
  VIDEO_ScreenHeight = height;
  // With FixedScreen on, the frame keeps the configured size whatever the screen size, which is
  // what leaves borders or needs scaling; with it off, frame and screen are equal.
  VIDEO_FrameWidth = GBL_Config.FixedScreen ? static_cast<uint32_t>(GBL_Config.FixedWidth) : width;
  VIDEO_FrameHeight = GBL_Config.FixedScreen ? static_cast<uint32_t>(GBL_Config.FixedHeight) : height;
  VIDEO_Device = 0;
  SYS_NoteWindowCreated(0, 0, static_cast<int32_t>(VIDEO_FrameWidth) + 6, static_cast<int32_t>(VIDEO_FrameHeight) + 23,
                        false);
}

void DisplayTest::ChooseFullScreen(uint32_t width, uint32_t height, uint8_t bpp, bool scaled) {
  // Sets the shared sizes first. The lines below must follow it, since it sets VIDEO_Windowed to
  // true and records a window with 6 and 23 pixels added.
  ChooseWindowed(width, height, scaled);
  VIDEO_Windowed = false;
  VIDEO_Bpp = bpp;
  SYS_NoteWindowCreated(0, 0, static_cast<int32_t>(VIDEO_FrameWidth), static_cast<int32_t>(VIDEO_FrameHeight), true);
}

uint32_t DisplayTest::PatternPixel(int32_t x, int32_t y) {
  // Red is 7x + y, green 3y and blue x ^ y, each modulo 256, so neighbouring pixels differ and a
  // shift by one shows. Pixel (5, 0) gives 0x230005.
  return (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
         (static_cast<uint32_t>(x ^ y) & 0xFF);
}

View* DisplayTest::MakePatternView() {
  auto width = static_cast<int32_t>(VIDEO_FrameWidth), height = static_cast<int32_t>(VIDEO_FrameHeight);
  view = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) view->bits[y * width + x] = PatternPixel(x, y);
  VIEW_SetCurrent(view);
  return view;
}

std::vector<uint32_t> DisplayTest::BackBufferPixels(uint32_t* width, uint32_t* height) {
  std::vector<uint32_t> pixels;
  DD_ReadSurface(VIDEO_BackBuffer, &pixels, width, height);
  return pixels;
}

bool DisplayTest::BoxContains(const std::string& fragment) const {
  for (const auto& box : log.boxes())
    if (box.text.find(fragment) != std::string::npos) return true;
  return false;
}
