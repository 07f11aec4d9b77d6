// Test helper for the setup dialog on an X display (under Xvfb): finds windows
// by title, takes screenshots and plays the user with xdotool.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct Geometry {
  int x, y, w, h;
};

// The top-level window titled `title`, from the X server's window tree.
std::optional<Geometry> FindWindow(const std::string& title);
// Waits up to ten seconds until the window titled `title` exists (or, with
// `present` false, is gone), giving it time to draw.
std::optional<Geometry> WaitWindow(const std::string& title, bool present = true);

// The whole screen as RGB.
struct Screen {
  int w = 0, h = 0;
  std::string rgb;
  // Pixel (x, y), or -1s outside the screen.
  std::array<int, 3> At(int x, int y) const;
};

// Takes the screen; also saved as PNG when `png` is given. Empty on failure.
Screen Screenshot(const std::string& png = "");

// Runs xdotool with `args` (a failed call fails the test) and lets X settle.
void Xdo(const std::string& args);
// Clicks the window pixel (x, y).
void Click(const Geometry& g, int x, int y);
// Middle of a control of the setup dialog, by id (check boxes and radio
// buttons at their box).
std::pair<int, int> Centre(int32_t id);
// Clicks the setup dialog's control `id`.
void ClickControl(const Geometry& g, int32_t id);
