// Production main.
#include "shell/production.h"
#include "shell/engine.h"
#include "shell/exit_status.h"
#include "shell/scene_table.h"
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "profile/frame.h"
#include "runtime/log.h"
#include "scenes/frame_scale.h"
#include "scenes/scroll.h"
#include "video/misc.h"
#include "video/view.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char kProgressText[] = "Wait.............";
constexpr uint32_t kProgressPauseMs = 50;
constexpr uint32_t kPauseBeforeRunMs = 500;

bool loaded[DEMO_MAX_SCENES];

void CloseLoadedScenes() {
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (int32_t rank = 0; rank < static_cast<int32_t>(count); ++rank)
    for (uint32_t i = 0; i < count; ++i)
      if (scenes[i].closeRank == rank && loaded[i]) scenes[i].close();
  std::memset(loaded, 0, sizeof(loaded));
}

// Loads every scene in its loading order; on a failure closes those loaded and
// says which one failed.
bool LoadScenes() {
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (int32_t rank = 0; rank < static_cast<int32_t>(count); ++rank)
    for (uint32_t i = 0; i < count; ++i) {
      if (scenes[i].loadRank != rank) continue;
      if (scenes[i].loadProgress >= 0) DEMO_Progress(scenes[i].loadProgress);
      if (!scenes[i].load()) {
        LOG_Message("The %s scene could not start; the production stops", scenes[i].name);
        CloseLoadedScenes();
        return false;
      }
      loaded[i] = true;
    }
  return true;
}

// The progress text's three drawings: left edge, rows above the bottom, advance.
struct ProgressDrawing {
  int32_t x, above, advance;
};
constexpr ProgressDrawing kProgressDrawings[] = {{4, 20, 10}, {5, 21, 12}, {6, 22, 11}};

void RegisterWithProgress() {
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (uint32_t i = 0; i < count; ++i) {
    DEMO_Progress(scenes[i].registerProgress);
    scenes[i].registerFunctions();
  }
}

}  // namespace

void DEMO_ProgressText(int32_t position, char* text) {
  std::memcpy(text, kProgressText, sizeof(kProgressText));
  if (position >= 0 && position <= 9) text[position + 5] = '0';
}

void DEMO_DrawProgress(int32_t position) {
  char text[sizeof(kProgressText)];
  DEMO_ProgressText(position, text);
  const FONT_Font* font = SCROLL_Font();
  uint8_t* glow = SCROLL_Glow();
  if (GBL_Bits && GBL_Pixels > 0) MISC_Fill32(GBL_Bits, 0, static_cast<uint32_t>(GBL_Pixels));
  if (font && glow && GBL_Bits) {
    int32_t count = GBL_Pixels < SCROLL_GlowSize() ? GBL_Pixels : SCROLL_GlowSize();
    // Three drawings, each brightening the frame again: the glow of the text
    // (places and advances by the scale rule; the font is made for the frame).
    float s = SCALE_Factor();
    for (const ProgressDrawing& d : kProgressDrawings) {
      FONT_DrawText(SCALE_Size(d.x, s), GBL_Height - SCALE_Size(d.above, s), text, font, glow,
                    SCALE_Size(d.advance, s), true);
      GLOW_Blend(GBL_Bits, GBL_Bits, glow, count);
    }
    std::memset(glow, 0, static_cast<size_t>(SCROLL_GlowSize()));
  }
}

void (*DEMO_ProgressObserver)(int32_t position) = nullptr;

void DEMO_Progress(int32_t position) {
  if (DEMO_ProgressObserver) DEMO_ProgressObserver(position);
  DEMO_DrawProgress(position);
  FRAME_Present();
  SYS_Sleep(kProgressPauseMs);
}

void DEMO_Main(int, char**) {
  // A failed step names itself once on standard error and decides the exit
  // status; the first failure (the archive inside the engine) counts.
  if (!ENGINE_Init()) {
    EXIT_Fail(EXIT_ENGINE, nullptr);
    return;
  }
  if (!LoadScenes()) {
    EXIT_Fail(EXIT_SCENE, nullptr);
    ENGINE_Close();
    return;
  }
  DEMO_Progress(4);
  GUIO_Init();
  RegisterWithProgress();
  DEMO_Progress(8);
  GUIO_SetStrict(true);  // a misspelt statement or scene name stops the start
  if (!GUIO_LoadScript("dunor3.tgf")) EXIT_Fail(EXIT_SCRIPT, nullptr);  // nothing will play
  // An author's later start replaces the script's own start offset.
  if (ENGINE_StartSeconds > 0.0) GUIO_SetStartOffset(static_cast<int32_t>(std::lround(ENGINE_StartSeconds * 1000.0)));
  DEMO_Progress(9);
  SYS_Sleep(kPauseBeforeRunMs);
  GUIO_Run();
  GUIO_Close();
  CloseLoadedScenes();
  ENGINE_Close();
}
