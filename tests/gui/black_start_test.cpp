// intro's window on a real X server with a window manager (run under Xvfb):
// its client area is black from the first frame on screen until a picture is
// presented, windowed larger than the frame, scaled and full screen. The run
// has no archive, so the engine stops after the display set-up with an error
// box and no picture ever comes: every screenshot until the box is up, and
// while it is, must show a black client area (the box itself aside).
#include "tests/gui/x11_tools.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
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
WindowGeometry Rectangle(const char* title) {
  const unsigned long id = FindWindowByTitle(title);
  if (!id || !WindowViewable(id)) return {};
  const std::string tree = RunCommand("xwininfo -children -id " + std::to_string(id));
  auto idAfter = [&](const std::string& key) {
    const size_t at = tree.find(key);
    return at == std::string::npos ? 0ul : std::stoul(tree.substr(at + key.size()), nullptr, 16);
  };
  const unsigned long root = idAfter("Root window id: "), parent = idAfter("Parent window id: ");
  return GetWindowGeometry(parent && parent != root ? parent : id);
}

bool Same(const WindowGeometry& a, const WindowGeometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool Inside(const WindowGeometry& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Checks one screenshot of the client area, leaving out the error box.
void CheckClientArea(unsigned long window, Shot* shot) {
  if (!WindowViewable(window)) return;
  const WindowGeometry client = GetWindowGeometry(window);
  if (client.width <= 0 || client.height <= 0) return;
  const std::vector<uint32_t> pixels = ReadScreen(client.x, client.y, client.width, client.height);
  // A window that moved or changed size meanwhile gives no shot to judge;
  // a box that came up meanwhile is left out.
  if (!Same(client, GetWindowGeometry(window))) return;
  const WindowGeometry box = Rectangle(kBoxCaption);
  ++shot->viewable;
  if (box.width > 0) ++shot->withBox;
  for (int y = 0; y < client.height; ++y) {
    for (int x = 0; x < client.width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * client.width + x] & 0xFFFFFF;
      if (p == 0 || Inside(box, client.x + x, client.y + y)) continue;
      if (shot->wrong++ == 0) {
        RunCommand("xwd -root -silent | /usr/bin/convert xwd:- " SHOT_DIR "/black_start_failure.png");
        shot->firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") of " +
                           std::to_string(client.width) + "x" + std::to_string(client.height) + " is " +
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
  std::atomic<bool> ended{false};
  int status = -1;
  const std::string command = "cd '" + dir.path() + "' && timeout -k 2 60 " TAVOLEN_BIN_DIR "/intro -nosound " +
                              GetParam().arguments + " > out.txt 2>&1";
  std::thread runner([&] {
    status = std::system(command.c_str());
    ended = true;
  });

  const unsigned long window = WaitForWindow(kCaption, 20000);
  Shot shot;
  if (window) {
    // From the window's appearance until the error box has been up for two screenshots.
    for (int i = 0; i < 400 && shot.withBox < 2 && !ended; ++i) CheckClientArea(window, &shot);
  }
  const unsigned long box = FindWindowByTitle(kBoxCaption);
  if (box) RunCommand("xdotool windowfocus " + std::to_string(box) + " key Return");
  runner.join();

  ASSERT_NE(window, 0u) << ReadWholeFile(dir.file("out.txt"));
  EXPECT_GE(shot.viewable, 2);
  EXPECT_EQ(shot.withBox, 2) << "the engine stops with its error box: " << ReadWholeFile(dir.file("out.txt"));
  EXPECT_EQ(shot.wrong, 0) << "first: " << shot.firstWrong;
  EXPECT_NE(status, -1);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, BlackStart,
                         ::testing::Values(Arrangement{"WindowLargerThanTheFrame", "-windowed -width 640 -height 480"},
                                           Arrangement{"Scaled", "-windowed -scaled -width 640 -height 480"},
                                           Arrangement{"FullScreen", "-fullscreen -width 640 -height 480"}),
                         [](const ::testing::TestParamInfo<Arrangement>& info) { return info.param.name; });

}  // namespace
