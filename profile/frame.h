// Frame presentation: shows the finished view on the screen (or, while the window
// is minimised, makes it the window icon and scrolls a text through the title),
// with the profiler and frame-rate overlays, then hands the screen to the window.
// Depends on: profile (profiler, fps), video (present, surfaces), runtime (settings), platform (clock, window, display).
#pragma once
#include <cstdint>

// Presents one frame; called once per frame by the timeline and the progress screen.
void FRAME_Present();

// Painted over the screen after the profiler and the frame rate, when set (the
// edit mode's timeline, error and per-entry figures); null in a normal run.
extern void (*FRAME_Overlay)();

// Window-title scroll state.
struct FrameTitleScroll {
  bool scrolling;       // true at start
  int32_t length;       // of the ScrollText setting
  int32_t position;     // first text index shown in the title
  uint32_t lastStep;    // tick count of the last step
};
extern FrameTitleScroll FRAME_TitleScroll;
