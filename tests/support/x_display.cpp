// Windows, screenshots and xdotool for the tests under Xvfb.
#include "tests/support/x_display.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

// Next number of a PPM header, skipping "#" comment lines.
int HeaderNumber(const std::string& ppm, size_t& pos) {
  while (pos < ppm.size()) {
    if (ppm[pos] == '#') {
      // Without a line end `pos` becomes npos, which ends the loop and returns 0.
      pos = ppm.find('\n', pos);
    } else if (std::isdigit(static_cast<unsigned char>(ppm[pos]))) {
      size_t used = 0;
      const int value = std::stoi(ppm.substr(pos, 12), &used);
      // `pos` stops right behind the last digit, so successive calls read successive numbers.
      pos += used;
      return value;
    } else {
      ++pos;
    }
  }
  return 0;
}

// A window line of the tree: `0x1a00005 "title": ("class" "Class")  640x480+0+0  +10+20`.
std::optional<XWindow> ParseTreeLine(const std::string& line, const std::string& title) {
  // The quotes and the colon make the match exact: a search for `Menu` passes over `Menu 2` and
  // `Main Menu`.
  const size_t name = line.find("\"" + title + "\":");
  if (name == std::string::npos) return std::nullopt;
  XWindow window;
  window.id = std::stoul(line.substr(line.find("0x")), nullptr, 16);
  // The geometry is looked for behind the last parenthesis, so parentheses in the title do no
  // harm.
  const size_t tail = line.rfind(')');
  // %d takes the sign with the number, so `640x480+0+0  +10+20` reads as 640, 480, 0, 0, 10, 20.
  // The relative pair is read only to get to the absolute one.
  int relativeX = 0, relativeY = 0;
  if (tail == std::string::npos ||
      std::sscanf(line.c_str() + tail + 1, " %dx%d%d%d %d%d", &window.w, &window.h, &relativeX, &relativeY,
                  &window.x, &window.y) != 6)
    return std::nullopt;
  return window;
}

}  // namespace

std::optional<XWindow> FindWindow(const std::string& title) {
  std::istringstream tree(ShellOutput("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  while (std::getline(tree, line))
    if (std::optional<XWindow> window = ParseTreeLine(line, title)) return window;
  return std::nullopt;
}

std::optional<XWindow> WaitWindow(const std::string& title, bool present, double seconds) {
  // This counts polls, not time: 10 seconds are 100 rounds of 100 ms, and the run time of xwininfo
  // in each round comes on top.
  for (int i = 0; i < seconds * 10; ++i) {
    const std::optional<XWindow> window = FindWindow(title);
    if (window.has_value() == present) {
      usleep(400000);  // let it draw
      return window;
    }
    usleep(100000);
  }
  // After a time-out the result is the opposite of what was waited for: empty when the window
  // should have appeared, and normally the window itself when it should have gone.
  return present ? std::nullopt : FindWindow(title);
}

XWindow WindowById(unsigned long id) {
  XWindow window;
  window.id = id;
  std::istringstream lines(ShellOutput("xwininfo -id " + std::to_string(id) + " 2>/dev/null"));
  std::string line;
  // A key that is not in the line leaves the field alone, so without any output the size stays 0.
  // The search minds upper and lower case, so "Width:" does not match the "Border width:" line.
  auto value = [&line](const char* key, int* out) {
    const size_t at = line.find(key);
    if (at != std::string::npos) *out = std::stoi(line.substr(at + std::string(key).size()));
  };
  while (std::getline(lines, line)) {
    value("Absolute upper-left X:", &window.x);
    value("Absolute upper-left Y:", &window.y);
    value("Width:", &window.w);
    value("Height:", &window.h);
  }
  return window;
}

bool WindowViewable(unsigned long id) {
  return ShellOutput("xwininfo -id " + std::to_string(id) + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

std::string WindowProperty(unsigned long id, const std::string& name) {
  return ShellOutput("xprop -id " + std::to_string(id) + " " + name);
}

std::string WindowName(unsigned long id) {
  const std::string output = WindowProperty(id, "WM_NAME");
  const size_t first = output.find('"'), last = output.rfind('"');
  // Cutting from the first to the last quote keeps quotes inside the name. Output with fewer than
  // two quotes gives "".
  return first == std::string::npos || last <= first ? "" : output.substr(first + 1, last - first - 1);
}

std::array<int, 3> Screen::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  const size_t i = (static_cast<size_t>(y) * w + x) * 3;
  // Going through uint8_t keeps bytes above 127 from turning negative where char is signed, which
  // would look like the -1 of a missing pixel.
  return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
}

uint32_t Screen::Word(int x, int y) const {
  const std::array<int, 3> p = At(x, y);
  // A real pixel has a top byte of 0, so this value cannot be mistaken for one.
  if (p[0] < 0) return 0xFF000000u;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]);
}

Screen Screenshot(const std::string& png) {
  const std::string ppm = ShellOutput("xwd -root -silent | /usr/bin/convert xwd:- -depth 8 ppm:-");
  // The PNG is a second capture, so on a changing screen it can differ from the returned pixels.
  if (!png.empty()) RunShell("xwd -root -silent | /usr/bin/convert xwd:- '" + png + "'");
  Screen s;
  if (ppm.compare(0, 2, "P6") != 0) return s;
  size_t pos = 2;
  s.w = HeaderNumber(ppm, pos);
  s.h = HeaderNumber(ppm, pos);
  const int maxValue = HeaderNumber(ppm, pos);
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could eat
  // pixel bytes that look like spaces.
  s.rgb = ppm.substr(pos + 1);
  if (maxValue != 255 || s.rgb.size() < static_cast<size_t>(s.w) * s.h * 3) return {};
  return s;
}

std::vector<uint32_t> ReadScreen(int x, int y, int width, int height) {
  // One capture serves the whole rectangle, so its pixels belong to the same moment. Positions off
  // the screen are filled in by Word, which keeps the count at width * height.
  const Screen screen = Screenshot();
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) pixels.push_back(screen.Word(x + column, y + row));
  return pixels;
}

void Xdo(const std::string& args) {
  const ProgramRun run = RunShell("xdotool " + args);
  // ASSERT_EQ leaves only this function; the calling test runs on after a failure unless it checks
  // for one.
  ASSERT_EQ(run.exitCode, 0) << args << "\n" << run.stdErr;
  usleep(250000);
}

void Click(const XWindow& window, int x, int y) {
  // The position is the one stored in `window`, so after a move the window has to be looked up
  // again.
  Xdo("mousemove " + std::to_string(window.x + x) + " " + std::to_string(window.y + y) + " click 1");
}

// With exec the shell turns into openbox, so the child process is the window manager itself and
// not a shell around it.
WindowManager::WindowManager()
    : openbox_(std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", "exec openbox --sm-disable"})) {
  usleep(700000);  // until it manages the screen
}

// Defined here because the unique_ptr needs the complete ChildProcess to delete it; that deletion
// also ends openbox.
WindowManager::~WindowManager() = default;
