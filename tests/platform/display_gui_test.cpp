// The display on a real X server (Xvfb): frames in the window at the right
// place, scaled and not, full screen centred, and the frame-rate text on F12.
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"
#include "profile/fps.h"
#include "profile/frame.h"
#include "shell/config.h"
#include "shell/window_proc.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// The first presented frame puts the Caption setting in the title.
constexpr const char* kTitle = "(- Dunor-3 Intro -)";

uint32_t Pattern(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
         (static_cast<uint32_t>(x ^ y) & 0xFF);
}

int CountColour(const std::vector<uint32_t>& pixels, uint32_t colour) {
  int count = 0;
  for (uint32_t p : pixels) count += p == colour;
  return count;
}

void Pump(int ms) {
  uint32_t start = SYS_GetTickCount();
  while (SYS_GetTickCount() - start < static_cast<uint32_t>(ms)) SYS_DispatchOneMessage(10);
}

}  // namespace

// The program's window on this thread; the "demo thread" presents frames of a known pattern.
class GuiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "GUI tests run under Xvfb (make test)";
    CFG_Load();
    GBL_Config.Menu = 0;
    GBL_ShowFps = false;
    GBL_ShowProfile = false;
    GBL_Quit = false;
  }
  void TearDown() override {
    StopDemo();
    SYS_DestroyMainWindow();
    GBL_ShowFps = false;
  }
  // Full screen: a popup of frame size that the display set-up turns into the screen.
  void OpenFullScreen(uint32_t width, uint32_t height, uint8_t bpp) {
    GBL_Config.FixedScaled = 0;
    VIDEO_Windowed = false;
    VIDEO_ScreenWidth = width;
    VIDEO_ScreenHeight = height;
    VIDEO_Bpp = bpp;
    VIDEO_FrameWidth = 400;
    VIDEO_FrameHeight = 300;
    VIDEO_Device = 0;
    ASSERT_TRUE(SYS_CreateMainWindow(kTitle, 0, 0, 400, 300, true, WND_Procedure));
    SYS_ShowMainWindow();
  }
  void OpenWindow(uint32_t width, uint32_t height, bool scaled) {
    GBL_Config.FixedScaled = scaled;
    VIDEO_Windowed = true;
    VIDEO_ScreenWidth = width;
    VIDEO_ScreenHeight = height;
    VIDEO_FrameWidth = 400;
    VIDEO_FrameHeight = 300;
    VIDEO_Device = 0;
    ASSERT_TRUE(SYS_CreateMainWindow(kTitle, 0, 0, 406, 323, false, WND_Procedure));
    SYS_ShowMainWindow();
  }
  void StartDemo() {
    demo = std::thread([this] {
      if (!VIDEO_Open()) return;
      View* view = VIEW_Create(400, 300, 200, 150, 400, nullptr);
      for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) view->bits[y * 400 + x] = Pattern(x, y);
      VIEW_SetCurrent(view);
      FPS_Init(false);
      while (!stop) {
        FRAME_Present();
        SYS_Sleep(15);
      }
      VIEW_Free(view);
      VIDEO_Close();
    });
  }
  void StopDemo() {
    stop = true;
    if (demo.joinable()) {
      while (!finished()) Pump(20);
      demo.join();
    }
  }
  bool finished() { return VIDEO_DirectDraw == nullptr && stop; }
  std::vector<uint32_t> ClientPixels(XWindow* geometry) {
    std::optional<XWindow> window = FindWindow(kTitle);
    EXPECT_TRUE(window.has_value()) << ShellOutput("xwininfo -root -tree");
    *geometry = window.value_or(XWindow{});
    if (geometry->w <= 0 || geometry->h <= 0) return {};
    return ReadScreen(geometry->x, geometry->y, geometry->w, geometry->h);
  }

  TempDir dir;
  LogCapture log;
  std::thread demo;
  std::atomic<bool> stop{false};
};

class GuiFrameTest : public GuiWindowTest, public ::testing::WithParamInterface<bool> {};

// Not scaled, the frame sits 1:1 in the middle of a 640 × 480 client area.
// Scaled with sharp pixels (the Bilinear Filter box off) in an 800 × 600 one,
// each frame pixel is 2 × 2 screen pixels: the largest whole factor that fits.
TEST_P(GuiFrameTest, AKnownFrameShowsAtTheRightPlace) {
  bool scaled = GetParam();
  const int32_t width = scaled ? 800 : 640, height = scaled ? 600 : 480;
  OpenWindow(width, height, scaled);
  StartDemo();
  Pump(1000);
  StopDemo();
  Pump(100);
  XWindow geometry;
  std::vector<uint32_t> pixels = ClientPixels(&geometry);
  ASSERT_EQ(geometry.w, width);
  ASSERT_EQ(geometry.h, height);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  int wrong = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t expected;
      if (scaled)
        expected = Pattern(x / 2, y / 2);
      else
        expected = x >= 120 && x < 520 && y >= 90 && y < 390 ? Pattern(x - 120, y - 90) : 0u;
      if (pixels[y * width + x] != expected && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixels[y * width + x] << " not "
                      << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scaling, GuiFrameTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scaled" : "NotScaled"; });

// The monitor keeps its mode (Xvfb's 1280 × 1024): the 800 × 600 × 16 screen is
// scaled onto it with sharp pixels (the Bilinear Filter box off), by the
// largest whole factor that fits (1), centred: the frame lands at (440, 362).
TEST_F(GuiWindowTest, FullScreenShowsTheFrameCentred) {
  WindowManager manager;
  OpenFullScreen(800, 600, 16);
  StartDemo();
  Pump(1500);
  std::vector<uint32_t> pixels = ReadScreen(0, 0, 1280, 1024);
  ASSERT_EQ(pixels.size(), 1280u * 1024u);
  int wrong = 0;
  for (int32_t y = 0; y < 300; y += 3) {
    for (int32_t x = 0; x < 400; x += 3) {
      uint32_t p = Pattern(x, y);
      // 5-6-5 keeps the top bits of each channel.
      uint32_t expected = p & 0xF8FCF8, got = pixels[(362 + y) * 1280 + 440 + x] & 0xF8FCF8;
      if (got != expected && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " not " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pixels[361 * 1280 + 440] & 0xFFFFFF, 0u);
  EXPECT_EQ(pixels[362 * 1280 + 439] & 0xFFFFFF, 0u);
  EXPECT_TRUE(log.contains("Display mode 800x600: a screen of that size scaled onto the monitor"));
}

TEST_F(GuiWindowTest, F12DrawsTheFrameRateText) {
  OpenWindow(640, 480, false);
  StartDemo();
  Pump(600);
  XWindow geometry;
  std::vector<uint32_t> before = ClientPixels(&geometry);
  before.resize(640 * 20);
  EXPECT_EQ(CountColour(before, 0xFFFFFF), 0);
  std::optional<XWindow> window = FindWindow(kTitle);
  ASSERT_TRUE(window.has_value());
  // In the background: this thread pumps the window's messages meanwhile.
  ChildProcess key("/bin/sh", {"-c", "exec xdotool windowfocus " + std::to_string(window->id) + " key F12"});
  for (int i = 0; i < 100 && !GBL_ShowFps; ++i) Pump(20);
  key.Wait(10);
  ASSERT_TRUE(GBL_ShowFps);
  Pump(500);
  std::vector<uint32_t> after = ClientPixels(&geometry);
  after.resize(640 * 20);
  EXPECT_GT(CountColour(after, 0xFFFFFF), 20);
  EXPECT_GT(CountColour(after, 0x000000), 20);
}
