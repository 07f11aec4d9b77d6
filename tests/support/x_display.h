// Test helper for the tests that run under an X server (Xvfb): finds windows
// by title in the server's window tree, reads the screen back and plays the
// user with xdotool. The one way the GUI tests see the display.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A top-level window: its id, absolute position and size.
struct XWindow {
  unsigned long id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

// The window titled exactly `title`, from `xwininfo -root -tree` (which finds
// message boxes too, unlike `xdotool search`).
std::optional<XWindow> FindWindow(const std::string& title);
// Waits up to `seconds` until the window titled `title` exists (or, with
// `present` false, is gone), then gives it time to draw.
std::optional<XWindow> WaitWindow(const std::string& title, bool present = true, double seconds = 10);
// The window `id` as it is now (position and size from `xwininfo -id`); an
// empty size when it does not exist.
XWindow WindowById(unsigned long id);
// True while the window is mapped and viewable.
bool WindowViewable(unsigned long id);
// The window's name as the X server has it now ("" when it has none).
std::string WindowName(unsigned long id);
// The window's property `name` as xprop prints it.
std::string WindowProperty(unsigned long id, const std::string& name);

// The whole screen as RGB bytes.
struct Screen {
  int w = 0, h = 0;
  std::string rgb;
  // Pixel (x, y) as {r, g, b}, or -1s outside the screen.
  std::array<int, 3> At(int x, int y) const;
  // Pixel (x, y) as 0x00RRGGBB, or 0xFF000000 outside the screen.
  uint32_t Word(int x, int y) const;
};
// Takes the screen; also saved as PNG when `png` is given. Empty on failure.
Screen Screenshot(const std::string& png = "");
// Pixels (0x00RRGGBB, row by row) of a rectangle of the screen.
std::vector<uint32_t> ReadScreen(int x, int y, int width, int height);

// Runs xdotool with `args` (a failed call fails the test) and lets X settle.
void Xdo(const std::string& args);
// Clicks the window pixel (x, y).
void Click(const XWindow& window, int x, int y);

class ChildProcess;

// A window manager (openbox) for the object's lifetime: minimising and
// full-screen windows need one.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();

 private:
  std::unique_ptr<ChildProcess> openbox_;
};
