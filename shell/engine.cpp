// Engine start-up and teardown.
#include "shell/engine.h"
#include "profile/fps.h"
#include "profile/profiler.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/settings.h"

View* ENGINE_MainView = nullptr;

namespace {

constexpr uint32_t kProfileSections = 16;
constexpr uint32_t kFlipFromMemoryColour = 0xFF0000;  // COLORREF
constexpr uint32_t kFlipFromVideoColour = 0x0000FF;

}  // namespace

bool ENGINE_Init() {
  if (!VIDEO_Open()) return false;
  auto width = static_cast<int32_t>(VIDEO_FrameWidth), height = static_cast<int32_t>(VIDEO_FrameHeight);
  ENGINE_MainView = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
  if (!ENGINE_MainView) return false;
  VIEW_SetCurrent(ENGINE_MainView);
  FPS_Init(GBL_Config.Fps != 0);
  PROFILE_Init(kProfileSections, GBL_Config.Profile != 0);
  PROFILE_SetSection(0, "Flip from Memory", kFlipFromMemoryColour);
  PROFILE_SetSection(1, "Flip from Video", kFlipFromVideoColour);
  return true;
}

void ENGINE_Close() {
  PROFILE_Close();
  VIEW_Free(ENGINE_MainView);
  ENGINE_MainView = nullptr;
  VIDEO_Close();
}
