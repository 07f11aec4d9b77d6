// Test fixture for everything that draws through the display layer: default
// settings, one fake display, a window record without a real window, and a
// clean display layer before and after each test.
#pragma once
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct View;

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Chooses a windowed display of the given client size (frame 400 × 300 when fixed).
  void ChooseWindowed(uint32_t width, uint32_t height, bool scaled);
  // Chooses a full-screen display mode.
  void ChooseFullScreen(uint32_t width, uint32_t height, uint8_t bpp, bool scaled);
  // A view of the frame size with pixel (x, y) = PatternPixel(x, y), made current.
  View* MakePatternView();
  static uint32_t PatternPixel(int32_t x, int32_t y);
  // The back buffer as 0x00RRGGBB pixels.
  std::vector<uint32_t> BackBufferPixels(uint32_t* width, uint32_t* height);
  // True when a message box's text contains `fragment`.
  bool BoxContains(const std::string& fragment) const;

  TempDir dir;
  LogCapture log;
  View* view = nullptr;
};
