// Production main.
#include "shell/production.h"
#include "shell/engine.h"
#include "profile/frame.h"
#include "scenes/effects.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "platform/clock.h"

#include <cstdint>

namespace {

constexpr uint32_t kFramePauseMs = 10;

// One entry of the built-in timeline: an effect over a span of milliseconds.
struct TimelineEntry {
  uint32_t start, length;
  void (*effect)(float f);
};

// The built-in timeline: fades in, out, in from white, row and whole inversions, fade to white, clear.
constexpr TimelineEntry kTimeline[] = {
    {0, 1500, EFFECT_FadeDeNegro},   {2500, 1000, EFFECT_FadeANegro}, {3500, 1000, EFFECT_FadeDeBlanco},
    {5500, 1000, EFFECT_XorPar},     {6500, 1000, EFFECT_XorImPar},  {7500, 1000, EFFECT_Xor},
    {8500, 1000, EFFECT_FadeABlanco}, {9500, 500, EFFECT_Nothing},
};
constexpr uint32_t kTimelineLength = 10000;

// A moving pattern of colour bands, so that every effect has something to work on.
void DrawPattern(uint32_t time) {
  for (int32_t y = 0; y < GBL_Height; ++y) {
    uint32_t* row = GBL_Bits + static_cast<int64_t>(y) * GBL_Pitch;
    for (int32_t x = 0; x < GBL_Width; ++x) {
      uint32_t r = static_cast<uint32_t>(x + time / 8) & 0xFF, g = static_cast<uint32_t>(y * 2) & 0xFF;
      uint32_t b = static_cast<uint32_t>((x ^ y) + time / 16) & 0xFF;
      row[x] = (r << 16) | (g << 8) | b;
    }
  }
}

void PlayFrame(uint32_t time) {
  DrawPattern(time);
  for (const TimelineEntry& entry : kTimeline)
    if (time >= entry.start && time < entry.start + entry.length)
      entry.effect(static_cast<float>(time - entry.start) / static_cast<float>(entry.length));
  FRAME_Present();
}

}  // namespace

// Temporary stand-in until the production main lands: engine start, a built-in timeline of the effects, teardown.
void DEMO_Main(int, char**) {
  if (!ENGINE_Init()) return;
  uint32_t start = SYS_GetTickCount();
  while (!GBL_Quit) {
    PlayFrame((SYS_GetTickCount() - start) % kTimelineLength);
    SYS_Sleep(kFramePauseMs);
  }
  ENGINE_Close();
}
