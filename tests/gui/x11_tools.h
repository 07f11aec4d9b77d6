// GUI test helpers on the X tools: find windows, read their geometry and
// title, send keys, and read the screen back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Output of a shell command.
std::string RunCommand(const std::string& command);
// The id of the first window whose name contains `title` (0 when none), from xwininfo.
unsigned long FindWindowByTitle(const std::string& title);
// Waits up to `ms` for such a window.
unsigned long WaitForWindow(const std::string& title, int ms);
// Absolute position and size of a window.
struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowGeometry GetWindowGeometry(unsigned long id);
// The window's name as the X server has it.
std::string GetWindowName(unsigned long id);
// Pixels (0x00RRGGBB) of a rectangle of the screen.
std::vector<uint32_t> ReadScreen(int x, int y, int width, int height);
// True while the window is mapped and viewable.
bool WindowViewable(unsigned long id);

// A window manager (openbox) for the object's lifetime; minimising and
// decorated windows need one.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  std::string pid_;
};
