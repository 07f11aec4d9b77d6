// The display on a real X server (Xvfb): frames in the window at the right
// place, scaled and not, the frame-rate text on F12, Esc on key release, and the
// minimised window's icon and scrolling title.
#include "tests/support/run_program.h"
#include "tests/gui/x11_tools.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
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
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

// The first presented frame puts the Caption setting in the title.
constexpr const char* kTitle = "(- Dunor-3 Intro -)";

// The red, green and blue bytes each follow x and y differently, so a shifted or swapped frame
// gives other colours. Pattern(1, 0) has red 7, green 0 and blue 1, that is 0x070001, and each
// channel wraps at 256. Pattern(0, 0) is black like the background, so the corner pixel alone
// proves nothing.
uint32_t Pattern(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
         (static_cast<uint32_t>(x ^ y) & 0xFF);
}

// All 32 bits are compared, so pixels that ReadScreen could not fill (0xFF000000) count as neither
// black nor white.
int CountColour(const std::vector<uint32_t>& pixels, uint32_t colour) {
  int count = 0;
  for (uint32_t p : pixels) count += p == colour;
  return count;
}

void Pump(int ms) {
  // The unsigned difference stays right when the tick count wraps to zero during the wait.
  uint32_t start = SYS_GetTickCount();
  while (SYS_GetTickCount() - start < static_cast<uint32_t>(ms)) SYS_DispatchOneMessage(10);
}

}  // namespace

// The program's window on this thread; the "demo thread" presents frames of a known pattern.
class GuiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "GUI tests run under Xvfb (make test)";
    // The settings are loaded first, so that the values set below are the ones the test runs with.
    CFG_Load();
    GBL_Config.Menu = 0;
    GBL_ShowFps = false;
    GBL_ShowProfile = false;
    GBL_Quit = false;
  }
  void TearDown() override {
    // The demo thread must be joined before its window goes. StopDemo may already have run in the
    // test; it then finds nothing to join.
    StopDemo();
    SYS_DestroyMainWindow();
    GBL_ShowFps = false;
  }
  // Full screen: a popup of frame size that the display set-up turns into the screen.
  void OpenFullScreen(uint32_t width, uint32_t height, uint8_t bpp) {
    // The display settings go in before the window exists and before StartDemo, whose thread opens
    // the display from them.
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
    // The window starts at 406 by 323. The frame test later measures a client area of 640 by 480,
    // so the size asked for here is not the final one; it changes after the demo thread opens the
    // display.
    ASSERT_TRUE(SYS_CreateMainWindow(kTitle, 0, 0, 406, 323, false, WND_Procedure));
    SYS_ShowMainWindow();
  }
  void StartDemo() {
    // The display is opened, used and closed on this one thread, while the test thread keeps the
    // window and its messages. If the display does not open, the thread ends with nothing
    // presented and the test's own checks fail.
    demo = std::thread([this] {
      if (!VIDEO_Open()) return;
      View* view = VIEW_Create(400, 300, 200, 150, 400, nullptr);
      for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) view->bits[y * 400 + x] = Pattern(x, y);
      // The view is filled before it becomes the current one, so the first presented frame already
      // holds the whole pattern.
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
  // Messages are still dispatched while the demo thread closes the display, because the window
  // belongs to this thread. Joining at once would leave the window unanswered during the close. A
  // second call does no harm.
  void StopDemo() {
    stop = true;
    if (demo.joinable()) {
      while (!finished()) Pump(20);
      demo.join();
    }
  }
  // A null VIDEO_DirectDraw is taken as the sign that the display is closed; what the demo thread
  // still has to do after that is covered by the join.
  bool finished() { return VIDEO_DirectDraw == nullptr && stop; }
  // The title is looked up afresh on each call. A window that is missing or has no size gives an
  // empty vector, so callers check the size or the geometry before they index.
  std::vector<uint32_t> ClientPixels(WindowGeometry* geometry) {
    unsigned long id = FindWindowByTitle(kTitle);
    EXPECT_NE(id, 0u) << RunCommand("xwininfo -root -tree");
    *geometry = GetWindowGeometry(id);
    if (geometry->width <= 0 || geometry->height <= 0) return {};
    return ReadScreen(geometry->x, geometry->y, geometry->width, geometry->height);
  }

  TempDir dir;
  LogCapture log;
  std::thread demo;
  // Set by the test thread and read by the demo thread in its loop, hence atomic.
  std::atomic<bool> stop{false};
};

// The parameter is the `scaled` argument of OpenWindow.
class GuiFrameTest : public GuiWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GuiFrameTest, AKnownFrameShowsAtTheRightPlace) {
  bool scaled = GetParam();
  OpenWindow(640, 480, scaled);
  StartDemo();
  Pump(1000);
  // No more frames come after this, so the shot cannot catch one half drawn. The check relies on
  // the window keeping its last picture once the display is closed.
  StopDemo();
  Pump(100);
  WindowGeometry geometry;
  std::vector<uint32_t> pixels = ClientPixels(&geometry);
  ASSERT_EQ(geometry.width, 640);
  ASSERT_EQ(geometry.height, 480);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  int wrong = 0;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t expected;
      // Scaled, each screen pixel takes the nearest frame pixel at or before it: x 639 gives 639 *
      // 400 / 640 = 399, the last column. Not scaled, the frame is centred with margins of (640 -
      // 400) / 2 = 120 and (480 - 300) / 2 = 90, and all around it is black.
      if (scaled)
        expected = Pattern(x * 400 / 640, y * 300 / 480);
      else
        expected = x >= 120 && x < 520 && y >= 90 && y < 390 ? Pattern(x - 120, y - 90) : 0u;
      // The counter moves on a mismatch alone. The first five are printed and the rest just
      // counted, so a shifted frame does not flood the output.
      if (pixels[y * 640 + x] != expected && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixels[y * 640 + x] << " not "
                      << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scaling, GuiFrameTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scaled" : "NotScaled"; });

// Xvfb has one mode (1280 × 1024), so 800 × 600 × 16 becomes a full-screen window
// of the desktop size with the screen centred: the frame lands at (440, 362).
TEST_F(GuiWindowTest, FullScreenShowsTheFrameCentred) {
  WindowManager manager;
  OpenFullScreen(800, 600, 16);
  StartDemo();
  Pump(1500);
  std::vector<uint32_t> pixels = ReadScreen(0, 0, 1280, 1024);
  ASSERT_EQ(pixels.size(), 1280u * 1024u);
  int wrong = 0;
  // The 800 x 600 screen sits at (240, 212) on the desktop and the 400 x 300 frame at (200, 150)
  // within it, which gives (440, 362). Every third pixel each way is enough to show a shift.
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
  // The pixels just above and just left of the frame's corner must be black, which pins its edges
  // exactly.
  EXPECT_EQ(pixels[361 * 1280 + 440] & 0xFFFFFF, 0u);
  EXPECT_EQ(pixels[362 * 1280 + 439] & 0xFFFFFF, 0u);
  EXPECT_TRUE(log.contains("Display mode 800x600 not available"));
}

TEST_F(GuiWindowTest, F12DrawsTheFrameRateText) {
  OpenWindow(640, 480, false);
  StartDemo();
  Pump(600);
  WindowGeometry geometry;
  std::vector<uint32_t> before = ClientPixels(&geometry);
  // The client area is 640 wide, so this keeps its top 20 rows. The unscaled frame starts at row
  // 90, so the strip is plain black until the text is drawn there.
  before.resize(640 * 20);
  EXPECT_EQ(CountColour(before, 0xFFFFFF), 0);
  unsigned long id = FindWindowByTitle(kTitle);
  // The trailing & lets the shell return at once. This thread has to dispatch the key message
  // itself, which it could not do while waiting for xdotool.
  std::system(("xdotool windowfocus " + std::to_string(id) + " key F12 &").c_str());
  for (int i = 0; i < 100 && !GBL_ShowFps; ++i) Pump(20);
  ASSERT_TRUE(GBL_ShowFps);
  // Time for frames with the text to reach the screen, as the flag can be set before the next one
  // is presented.
  Pump(500);
  std::vector<uint32_t> after = ClientPixels(&geometry);
  after.resize(640 * 20);
  // White must now appear in the strip. An empty read would be padded with black by the resize, so
  // this is the check that catches it.
  EXPECT_GT(CountColour(after, 0xFFFFFF), 20);
  EXPECT_GT(CountColour(after, 0x000000), 20);
}

// The program itself under X, in its own process.
class GuiProgramTest : public ::testing::Test {
 protected:
  // The variables in `environment` stand before `timeout`, which hands them on to the program. The
  // 60-second limit, with a kill two seconds later, also bounds the join in TearDown.
  void Start(const std::string& environment) {
    WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nMenu=0\n");
    ASSERT_TRUE(CopyProductionData(dir.path()));
    // No sound card under Xvfb: the dummy driver keeps the error box away.
    std::string command = "cd " + dir.path() + " && SDL_AUDIODRIVER=dummy " + environment + " timeout -k 2 60 " + TAVOLEN_BIN_DIR +
                          "/intro -logs > out.txt 2>&1";
    runner = std::thread([this, command] {
      // The result is stored before `done` is set, so a test that has seen `done` may read it.
      result = std::system(command.c_str());
      done = true;
    });
  }
  bool WaitForLogLine(const std::string& line, int ms) {
    // Just the sleeps are counted, so the real wait is somewhat longer than `ms`.
    for (int waited = 0; waited < ms; waited += 50) {
      if (ReadWholeFile(dir.file("log.txt")).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool WaitDone(int ms) {
    for (int waited = 0; waited < ms && !done; waited += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done;
  }
  void TearDown() override {
    if (runner.joinable()) runner.join();
  }

  TempDir dir;
  std::thread runner;
  std::atomic<bool> done{false};
  // The status from std::system, 0 for a clean exit; it stays -1 until the program has ended.
  int result = -1;
};

TEST_F(GuiProgramTest, EscEndsTheRunWhenReleased) {
  Start("");
  unsigned long id = WaitForWindow("(- Dunor-3 Intro -)", 10000);
  ASSERT_NE(id, 0u);
  std::string window = std::to_string(id);
  RunCommand("xdotool windowfocus " + window + " keydown Escape");
  // The key is held down for 800 ms here, long enough for a run that ended on the press to show
  // it.
  EXPECT_FALSE(WaitDone(800)) << "a press alone must not end the run";
  RunCommand("xdotool windowfocus " + window + " keyup Escape");
  EXPECT_TRUE(WaitDone(5000));
  EXPECT_EQ(result, 0);
  EXPECT_NE(ReadWholeFile(dir.file("log.txt")).find("Main finished"), std::string::npos);
}

TEST_F(GuiProgramTest, MinimisingSetsTheIconAndScrollsTheTitle) {
  WindowManager manager;
  // No key is sent in this test, so the run has to end by itself. The time must cover the start,
  // the pauses below and the X tools' own delays.
  Start("TAVOLEN_QUIT_AFTER_MS=12000");
  unsigned long id = WaitForWindow("(- Dunor-3 Intro -)", 10000);
  ASSERT_NE(id, 0u);
  std::string window = std::to_string(id);
  // The timeline's frames begin after the public functions are registered, the
  // script is loaded and the last progress screen has stood for half a second.
  ASSERT_TRUE(WaitForLogLine("GUIOv2 Public Function[VolumenDown] Added", 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The icon must be absent first, or finding it later would not show that minimising set it.
  EXPECT_EQ(RunCommand("xprop -id " + window + " _NET_WM_ICON").find("32 x 32"), std::string::npos);
  RunCommand("xdotool windowminimize " + window);
  std::set<std::string> titles;
  // Twelve samples at 250 ms span about three seconds of scrolling. They may repeat, and the set
  // keeps the different ones.
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::string title = GetWindowName(id);
    EXPECT_EQ(title.size(), 24u) << title;
    titles.insert(title);
  }
  EXPECT_GE(titles.size(), 3u) << "the title scrolls";
  // Every title is a 24-character window onto the text with blanks around it.
  std::string padded = std::string(24, ' ') + "Talorvex presents Dunor-3 Intro" + std::string(24, ' ');
  // The text has 31 characters, so with 24 blanks on each side a title can start at 56 places. The
  // length check above matters here, since an empty title would be found in any text.
  for (const std::string& title : titles) EXPECT_NE(padded.find(title), std::string::npos) << title;
  EXPECT_NE(RunCommand("xprop -id " + window + " _NET_WM_ICON").find("32 x 32"), std::string::npos);
  RunCommand("xdotool windowactivate " + window);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // Restoring the window must bring the full caption back in place of the scrolling piece.
  EXPECT_EQ(GetWindowName(id), "(- Dunor-3 Intro -)");
  EXPECT_TRUE(WaitDone(20000));
  EXPECT_EQ(result, 0);
}
