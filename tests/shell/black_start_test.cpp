// intro's window on a real X server with a window manager (run under Xvfb):
// its client area is black from the first frame on screen until a picture is
// presented, windowed larger than the frame, scaled and full screen. The run
// has no archive, so the engine stops after the display set-up with an error
// box and no picture ever comes: every screenshot until the box is up, and
// while it is, must show a black client area (the box itself aside).
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr const char* kCaption = "Tavolen Black Start";
constexpr const char* kBoxCaption = "TalorvexSysWin31";

struct Arrangement {
  const char* name;
  const char* arguments;
};

struct Shot {
  int viewable = 0;      // screenshots of the window on screen
  int withBox = 0;       // of those, with the error box up
  int wrong = 0;         // pixels that are not black
  std::string firstWrong;
};

// Rectangle of a window with the window manager's frame around it (its parent
// when that is not the root), or an empty one when it is not shown.
XWindow Rectangle(const char* title) {
  const std::optional<XWindow> window = FindWindow(title);
  if (!window || !WindowViewable(window->id)) return {};
  const unsigned long id = window->id;
  const std::string tree = ShellOutput("xwininfo -children -id " + std::to_string(id));
  auto idAfter = [&](const std::string& key) {
    const size_t at = tree.find(key);
    return at == std::string::npos ? 0ul : std::stoul(tree.substr(at + key.size()), nullptr, 16);
  };
  const unsigned long root = idAfter("Root window id: "), parent = idAfter("Parent window id: ");
  return WindowById(parent && parent != root ? parent : id);
}

bool Same(const XWindow& a, const XWindow& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool Inside(const XWindow& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Checks one screenshot of the client area, leaving out the error box.
void CheckClientArea(unsigned long window, Shot* shot) {
  if (!WindowViewable(window)) return;
  const XWindow client = WindowById(window);
  if (client.w <= 0 || client.h <= 0) return;
  const std::vector<uint32_t> pixels = ReadScreen(client.x, client.y, client.w, client.h);
  // A window that moved or changed size meanwhile gives no shot to judge;
  // a box that came up meanwhile is left out.
  if (!Same(client, WindowById(window))) return;
  const XWindow box = Rectangle(kBoxCaption);
  ++shot->viewable;
  if (box.w > 0) ++shot->withBox;
  for (int y = 0; y < client.h; ++y) {
    for (int x = 0; x < client.w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * client.w + x] & 0xFFFFFF;
      if (p == 0 || Inside(box, client.x + x, client.y + y)) continue;
      if (shot->wrong++ == 0) {
        Screenshot(TAVOLEN_BUILD_DIR "/tests/shell/black_start_failure.png");
        shot->firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") of " +
                           std::to_string(client.w) + "x" + std::to_string(client.h) + " is " +
                           std::to_string(p >> 16) + "," + std::to_string((p >> 8) & 0xFF) + "," +
                           std::to_string(p & 0xFF);
      }
    }
  }
}

class BlackStart : public ::testing::TestWithParam<Arrangement> {};

TEST_P(BlackStart, ClientAreaIsBlackUntilThePicture) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GUI tests run under Xvfb (make test)";
  WindowManager manager;
  TempDir dir;
  WriteWholeFile(dir.file("tavolen.cfg"), std::string("[config]\nMenu=0\nCaption=") + kCaption + "\n");
  ChildOptions options;
  options.folder = dir.path();
  ChildProcess intro("/bin/sh", {"-c", "exec " + BuiltProgram("intro") + " -nosound " + GetParam().arguments},
                     options);

  // The window from its first appearance on (no time to settle: the first frames count).
  std::optional<XWindow> window;
  for (int i = 0; i < 400 && !window && intro.Running(); ++i) {
    window = FindWindow(kCaption);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Shot shot;
  if (window) {
    // From the window's appearance until the error box has been up for two screenshots.
    for (int i = 0; i < 400 && shot.withBox < 2 && intro.Running(); ++i) CheckClientArea(window->id, &shot);
  }
  if (const std::optional<XWindow> box = FindWindow(kBoxCaption))
    ShellOutput("xdotool windowfocus " + std::to_string(box->id) + " key Return");
  const int status = intro.Wait(60);
  const std::string output = intro.Out() + intro.Err();

  ASSERT_TRUE(window.has_value()) << output;
  EXPECT_GE(shot.viewable, 2);
  EXPECT_EQ(shot.withBox, 2) << "the engine stops with its error box: " << output;
  EXPECT_EQ(shot.wrong, 0) << "first: " << shot.firstWrong;
  EXPECT_NE(status, -1);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, BlackStart,
                         ::testing::Values(Arrangement{"WindowLargerThanTheFrame", "-windowed -width 640 -height 480"},
                                           Arrangement{"Scaled", "-windowed -scaled -width 640 -height 480"},
                                           Arrangement{"FullScreen", "-fullscreen -width 640 -height 480"}),
                         [](const ::testing::TestParamInfo<Arrangement>& info) { return info.param.name; });

}  // namespace
