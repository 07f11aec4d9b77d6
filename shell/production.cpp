// Production main.
#include "shell/production.h"
#include "shell/engine.h"
#include "shell/volume.h"
#include "guio/script.h"
#include "guio/timeline.h"
#include "music/music.h"
#include "profile/frame.h"
#include "scenes/effects.h"
#include "video/view.h"
#include "runtime/globals.h"

#include <cstdint>

namespace {

// A moving pattern of colour bands for the stand-in timeline, so that every
// effect has something to work on. Public function "dunorSTANDIN_Pattern".
void StandinPattern(float fraction) {
  auto time = static_cast<uint32_t>(fraction * 12000.0f);
  for (int32_t y = 0; y < GBL_Height; ++y) {
    uint32_t* row = GBL_Bits + static_cast<int64_t>(y) * GBL_Pitch;
    for (int32_t x = 0; x < GBL_Width; ++x) {
      uint32_t r = static_cast<uint32_t>(x + time / 8) & 0xFF, g = static_cast<uint32_t>(y * 2) & 0xFF;
      uint32_t b = static_cast<uint32_t>((x ^ y) + time / 16) & 0xFF;
      row[x] = (r << 16) | (g << 8) | b;
    }
  }
}

void PresentFrame() { FRAME_Present(); }

void StartMusic() { MUSIC_Play(0); }

bool CurrentFrame(uint32_t** bits, int32_t* pixels) {
  *bits = GBL_Bits;
  *pixels = GBL_Pixels;
  return GBL_Bits != nullptr;
}

void RegisterPublicFunctions() {
  uint32_t count = 0;
  const EFFECT_Entry* effects = EFFECT_List(&count);
  for (uint32_t i = 0; i < count; ++i) GUIO_AddPublicFunction(effects[i].callback, effects[i].name);
  GUIO_AddPublicFunction(DEMO_GetVolumen, "GetVolumen");
  GUIO_AddPublicFunction(DEMO_VolumenDown, "VolumenDown");
  GUIO_AddPublicFunction(StandinPattern, "dunorSTANDIN_Pattern");
}

}  // namespace

void DEMO_Main(int, char**) {
  // Temporary stand-in until the scenes land: the engine plays the script
  // "dunor3.tgf" (from the archive or the disk) with the effects and the music.
  if (!ENGINE_Init()) return;
  GUIO_Init();
  RegisterPublicFunctions();
  const GUIO_Hooks hooks = {PresentFrame, StartMusic, CurrentFrame};
  GUIO_SetHooks(&hooks);
  if (GUIO_LoadScript("dunor3.tgf")) GUIO_Run();
  GUIO_SetHooks(nullptr);
  GUIO_Close();
  ENGINE_Close();
}
