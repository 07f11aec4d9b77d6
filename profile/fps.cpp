// Frame-rate counter on the performance counter.
#include "profile/fps.h"
#include "video/debug_text.h"
#include "runtime/globals.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

constexpr unsigned kFramesPerMeasure = 32;

uint64_t frequency = 1, lastReading = 0;
unsigned frames = 0;
float framesPerSecond = 0.0f;

}  // namespace

void FPS_Init(bool shown) {
  GBL_ShowFps = shown;
  frequency = SYS_QueryPerformanceFrequency();
  lastReading = SYS_QueryPerformanceCounter();
  frames = 0;
  framesPerSecond = 0.0f;
}

void FPS_Paint() {
  if (SYS_IsWindowMinimised() || !GBL_ShowFps) return;
  if (++frames >= kFramesPerMeasure) {
    uint64_t now = SYS_QueryPerformanceCounter();
    // Two readings that agree measure nothing: the previous rate stays.
    if (now != lastReading && frequency != 0)
      framesPerSecond = static_cast<float>(kFramesPerMeasure / (static_cast<double>(now - lastReading) / frequency));
    lastReading = now;
    frames = 0;
  }
  if (GBL_UseMMX)
    VIDEO_DebugPrint(2, 1, "fps: %3.2f (MMX)", framesPerSecond);
  else
    VIDEO_DebugPrint(2, 1, "fps: %3.2f", framesPerSecond);
}

float FPS_Rate() { return framesPerSecond; }
