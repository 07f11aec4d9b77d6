// The edit mode's pictures over the frame: the timeline (Tab) with the time,
// bar:beat, the module's order:row and, per layer, the entries around the
// current time as bars, the running ones named with their fraction; and the
// error of a reload that failed. Painted on the screen after the frame is
// presented, like the profiler's bar, so the frame itself stays as drawn.
// Depends on: video (primary surface, frame size), platform (display, window).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One bar of the overlay: an entry of one row (layer) with its span.
struct OVERLAY_Bar {
  int32_t row;            // 0: base sequences, then one row per layer in order
  int32_t start, end;     // milliseconds
  std::string name;
  bool running;
  float fraction;         // shown for the running ones
};

// What the overlay shows; the edit mode fills it every frame.
struct OVERLAY_Timeline {
  int32_t now = 0;                    // milliseconds
  int32_t bar = 1, beat = 1;
  int32_t order = -1, row = -1;       // the module's position; -1 when no module plays
  bool paused = false;
  std::vector<std::string> rowLabels; // "base", "L0", "L1", ...
  std::vector<OVERLAY_Bar> bars;
  int32_t spanMilliseconds = 16000;   // time across the overlay's width
};

// Where the frame's top-left corner lies on the screen (window and border).
void OVERLAY_Origin(int32_t* x, int32_t* y);
// Paints the timeline over the lower part of the frame on the screen.
void OVERLAY_PaintTimeline(const OVERLAY_Timeline& timeline);
// Paints an error (a few lines of text) in a red box at the top of the frame.
void OVERLAY_PaintError(const std::string& text);
