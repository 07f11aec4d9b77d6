// Windows, screenshots and xdotool for the setup dialog's tests under Xvfb.
#include "tests/setup/x_display.h"
#include "setup/layout.h"
#include "tests/setup/host_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// Next number of a PPM header, skipping "#" comment lines.
int HeaderNumber(const std::string& ppm, size_t& pos) {
  // On return pos stands just behind the number's last digit, where the next call continues. A
  // header that ends without a number, or inside a comment, gives 0.
  while (pos < ppm.size()) {
    if (ppm[pos] == '#') {
      pos = ppm.find('\n', pos);
    } else if (std::isdigit(static_cast<unsigned char>(ppm[pos]))) {
      size_t used = 0;
      const int value = std::stoi(ppm.substr(pos, 12), &used);
      pos += used;
      return value;
    } else {
      ++pos;
    }
  }
  return 0;
}

}  // namespace

std::optional<Geometry> FindWindow(const std::string& title) {
  std::istringstream tree(ShellOutput("xwininfo -root -tree"));
  // Captures width and height, skips the offset within the parent, then captures the position on
  // the screen. "640x480+0+0  +100+50" becomes x 100, y 50, w 640, h 480.
  const std::regex line(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
  std::string text;
  while (std::getline(tree, text)) {
    std::smatch m;
    // The quotes and colon keep a longer title that contains this one from matching.
    if (text.find("\"" + title + "\":") == std::string::npos || !std::regex_search(text, m, line)) continue;
    return Geometry{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
  }
  return std::nullopt;
}

std::optional<Geometry> WaitWindow(const std::string& title, bool present) {
  for (int i = 0; i < 100; ++i) {
    const std::optional<Geometry> g = FindWindow(title);
    if (g.has_value() == present) {
      usleep(400000);  // let it draw
      return g;
    }
    usleep(100000);
  }
  // After a timeout the result is the opposite of what was waited for, so callers compare
  // has_value() with `present`.
  return present ? std::nullopt : FindWindow(title);
}

std::array<int, 3> Screen::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  const size_t i = (static_cast<size_t>(y) * w + x) * 3;
  // The casts keep bytes above 127 from turning negative where char is signed.
  return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
}

Screen Screenshot(const std::string& png) {
  const std::string ppm = ShellOutput("xwd -root -silent | /usr/bin/convert xwd:- -depth 8 ppm:-");
  // This is a second capture, so the PNG can differ from the pixels returned if the screen changes
  // in between.
  if (!png.empty()) std::system(("xwd -root -silent | /usr/bin/convert xwd:- " + png).c_str());
  Screen s;
  if (ppm.compare(0, 2, "P6") != 0) return s;
  size_t pos = 2;
  s.w = HeaderNumber(ppm, pos);
  s.h = HeaderNumber(ppm, pos);
  const int maxValue = HeaderNumber(ppm, pos);
  // Exactly one whitespace byte separates the header from the pixels; skipping more could swallow
  // pixel data.
  s.rgb = ppm.substr(pos + 1);
  // At relies on this length check, as it tests coordinates against w and h alone.
  if (maxValue != 255 || s.rgb.size() < static_cast<size_t>(s.w) * s.h * 3) return {};
  return s;
}

void Xdo(const std::string& args) {
  // A failed assertion leaves this function, not its caller, so the test goes on after it.
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  usleep(250000);
}

void Click(const Geometry& g, int x, int y) {
  Xdo("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) + " click 1");
}

std::pair<int, int> Centre(int32_t id) {
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& c = LAYOUT_SetupControls[i];
    if (c.id != id) continue;
    const TPixelRect r = LAYOUT_Pixels(c);
    const int h = c.kind == CTRL_COMBO ? LAYOUT_COMBO_HEIGHT : r.h;
    // Check boxes and radio buttons are aimed at 10 pixels from their left edge, not at the middle
    // of their width.
    const int x = (c.kind == CTRL_CHECK || c.kind == CTRL_RADIO) ? r.x + 10 : r.x + r.w / 2;
    return {x, r.y + h / 2};
  }
  // An unknown id gives the window's top left corner, and ClickControl would click there.
  return {0, 0};
}

void ClickControl(const Geometry& g, int32_t id) {
  const auto [x, y] = Centre(id);
  Click(g, x, y);
}
