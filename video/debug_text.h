// Debug text: a line of formatted text drawn straight onto the visible screen,
// black with a one-pixel white outline. The frame-rate overlay uses it.
// Depends on: video (surfaces, select, ddraw_result), runtime/log.h, platform (display, window).
#pragma once
#include <cstdint>

// Draws the formatted text (cut to 255 characters) with its top-left corner at
// (x, y) from the window's outer top-left corner; in a window (3, 23) further
// in, past the border and the caption. Nothing while minimised or without a screen.
void VIDEO_DebugPrint(int32_t x, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
