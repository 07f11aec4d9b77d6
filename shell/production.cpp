// Production main.
#include "shell/production.h"
#include "shell/engine.h"
#include "shell/edit_mode.h"
#include "shell/exit_status.h"
#include "shell/scene_table.h"
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "profile/frame.h"
#include "profile/pace.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "scenes/frame_scale.h"
#include "scenes/scroll.h"
#include "video/misc.h"
#include "video/view.h"

#include <cmath>
#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr char kProgressText[] = "Wait.............";
constexpr uint32_t kProgressPauseMs = 50;
constexpr uint32_t kPauseBeforeRunMs = 500;

struct State {
  bool loaded[DEMO_MAX_SCENES];
  bool wanted[DEMO_MAX_SCENES];
};
State g;

void CloseLoadedScenes() {
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (int32_t rank = 0; rank < static_cast<int32_t>(count); ++rank)
    for (uint32_t i = 0; i < count; ++i)
      if (scenes[i].closeRank == rank && g.loaded[i]) scenes[i].close();
  std::memset(g.loaded, 0, sizeof(g.loaded));
}

// The script's text in lower case ("" when it cannot be read).
std::string LowerScript(const std::string& name) {
  std::string text;
  FileHandle file = nullptr;
  if (!FILE_Open(&file, name.c_str(), "rt")) return text;
  int size = FILE_Size(file);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    FILE_Read(text.data(), 1, size, file);
  }
  FILE_Close(file);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Which scenes the script uses: those whose public names it mentions (all of
// them when it cannot be read). A production that uses only some scenes needs
// only their data; the scroll text, whose font the progress screens use, always.
void ChooseScenes(const std::string& scriptName) {
  std::string text = LowerScript(scriptName);
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string prefix = scenes[i].publicPrefix ? scenes[i].publicPrefix : "";
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    g.wanted[i] = text.empty() || prefix.empty() || text.find(prefix) != std::string::npos;
    if (!g.wanted[i]) LOG_Message("The script uses nothing of the %s scene; it is not loaded", scenes[i].name);
  }
}

// Loads every scene wanted in its loading order, with the progress screens
// unless `quiet`; on a failure closes those loaded and says which one failed.
bool InitScenes(bool quiet) {
  uint32_t count = 0;
  const DEMO_Scene* scenes = DEMO_Scenes(&count);
  for (int32_t rank = 0; rank < static_cast<int32_t>(count); ++rank)
    for (uint32_t i = 0; i < count; ++i) {
      if (scenes[i].loadRank != rank) continue;
      if (scenes[i].loadProgress >= 0 && !quiet) DEMO_Progress(scenes[i].loadProgress);
      if (!g.wanted[i]) continue;
      if (!scenes[i].load()) {
        LOG_Message("The %s scene could not start; the production stops", scenes[i].name);
        CloseLoadedScenes();
        return false;
      }
      g.loaded[i] = true;
    }
  return true;
}

bool LoadScenes() { return InitScenes(false); }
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

std::string DEMO_ScriptName() {
  std::string archive = GBL_Config.TDFFile;
  size_t slash = archive.find_last_of("/\\");
  if (slash != std::string::npos) archive.erase(0, slash + 1);
  size_t point = archive.rfind('.');
  if (point != std::string::npos) archive.erase(point);
  return (archive.empty() ? std::string("dunor3") : archive) + ".tgf";
}

bool DEMO_ReloadScenes() {
  CloseLoadedScenes();
  return InitScenes(true);
}

void DEMO_Progress(int32_t position) {
  if (DEMO_ProgressObserver) DEMO_ProgressObserver(position);
  DEMO_DrawProgress(position);
  FRAME_PaceLoadingScreen();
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
  const std::string script = EDIT_On ? EDIT_ScriptName(DEMO_ScriptName().c_str()) : DEMO_ScriptName();
  ChooseScenes(script);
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
  if (EDIT_On) {
    EDIT_Run(script.c_str());
    GUIO_Close();
    CloseLoadedScenes();
    ENGINE_Close();
    return;
  }
  if (!GUIO_LoadScript(script.c_str())) EXIT_Fail(EXIT_SCRIPT, nullptr);  // nothing will play
  // An author's later start replaces the script's own start offset.
  if (ENGINE_StartSeconds > 0.0) GUIO_SetStartOffset(static_cast<int32_t>(std::lround(ENGINE_StartSeconds * 1000.0)));
  DEMO_Progress(9);
  SYS_Sleep(kPauseBeforeRunMs);
  GUIO_Run();
  GUIO_Close();
  CloseLoadedScenes();
  ENGINE_Close();
}
