// Frame-rate counter on the performance counter.
#include "profile/fps.h"
#include "video/debug_text.h"
#include "runtime/globals.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

constexpr unsigned kFramesPerMeasure = 32;

struct State {
  uint64_t frequency = 1, lastReading = 0;
  unsigned frames = 0;
  float framesPerSecond = 0.0f;
  bool counting = false;  // the last frame was counted (shown, not minimised)
};
State g;

}  // namespace

void FPS_Init(bool shown) {
  GBL_ShowFps = shown;
  g.frequency = SYS_QueryPerformanceFrequency();
  g.lastReading = SYS_QueryPerformanceCounter();
  g.frames = 0;
  g.framesPerSecond = 0.0f;
  g.counting = true;
}

void FPS_Paint() {
  if (SYS_IsWindowMinimised() || !GBL_ShowFps) {
    g.counting = false;
    return;
  }
  // Frames are counted only while the text shows: after F12 or a restored
  // window the measurement starts again at this frame (the next 32 frame
  // intervals), so the time spent uncounted does not make the rate too low.
  if (!g.counting) {
    g.counting = true;
    g.lastReading = SYS_QueryPerformanceCounter();
    g.frames = 0;
  } else if (++g.frames >= kFramesPerMeasure) {
    uint64_t now = SYS_QueryPerformanceCounter();
    // Two readings that agree measure nothing: the previous rate stays.
    if (now != g.lastReading && g.frequency != 0)
      g.framesPerSecond = static_cast<float>(kFramesPerMeasure / (static_cast<double>(now - g.lastReading) / g.frequency));
    g.lastReading = now;
    g.frames = 0;
  }
  if (GBL_UseMMX)
    VIDEO_DebugPrint(2, 1, "fps: %3.2f (MMX)", g.framesPerSecond);
  else
    VIDEO_DebugPrint(2, 1, "fps: %3.2f", g.framesPerSecond);
}

float FPS_Rate() { return g.framesPerSecond; }

unsigned FPS_FramesSinceMeasure() { return g.frames; }
