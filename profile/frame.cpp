// Frame presentation with the minimised icon and title scroll.
#include "profile/frame.h"
#include "profile/fps.h"
#include "profile/pace.h"
#include "profile/profiler.h"
#include "video/present.h"
#include "video/surfaces.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/window.h"

#include <cstring>

// Shows a frame in a fixed order: the view is flipped, or made the window's class icon while
// minimised, under profiler section 0, then VIDEO_FlipFromVideo runs under section 1, the overlays
// are painted, and FRAME_Pace waits before the screen is published. The scroll state here links
// the two paths: a minimised frame starts the scroll, and the next normal frame puts the caption
// back.
FrameTitleScroll FRAME_TitleScroll{true, 0, 0, 0};
void (*FRAME_Overlay)() = nullptr;

namespace {

constexpr uint32_t kStepMs = 80;
constexpr int kTitleLength = 24;

void ScrollTitle() {
  FrameTitleScroll& s = FRAME_TitleScroll;
  const char* text = GBL_Config.ScrollText;
  if (!s.scrolling) {
    s.length = static_cast<int32_t>(strnlen(text, sizeof(GBL_Config.ScrollText)));
    // The text enters from the right: with length 10, title cell i starts with index i - 10, so
    // ten blanks precede the first character.
    s.position = -s.length;
    s.lastStep = 0;
    s.scrolling = true;
  }
  uint32_t now = SYS_GetTickCount();
  if (now - s.lastStep >= kStepMs) {
    ++s.position;
    s.lastStep = now;
    if (s.position > s.length) s.position = -s.length;
  }
  char title[kTitleLength + 1];
  for (int i = 0; i < kTitleLength; ++i) {
    int32_t index = s.position + i;
    title[i] = index >= 0 && index < s.length ? text[index] : ' ';
  }
  title[kTitleLength] = 0;
  SYS_SetWindowText(title);
}

}  // namespace

void FRAME_Present() {
  if (SYS_IsWindowMinimised()) {
    ScrollTitle();
    PROFILE_Begin(0);
    SYS_DestroyIcon(SYS_SetClassIcon(VIDEO_FrameIcon()));
  } else {
    if (FRAME_TitleScroll.scrolling) {
      SYS_SetWindowText(GBL_Config.Caption);
      FRAME_TitleScroll.scrolling = false;
    }
    PROFILE_Begin(0);
    VIDEO_FlipFromMemory();
  }
  PROFILE_End();
  PROFILE_Begin(1);
  VIDEO_FlipFromVideo();
  PROFILE_End();
  PROFILE_EndFrame();
  PROFILE_Paint();
  FPS_Paint();
  if (FRAME_Overlay && !SYS_IsWindowMinimised()) FRAME_Overlay();
  // The next profiled frame opens before the pacing wait, so the wait counts in its frame time but
  // in no section.
  PROFILE_BeginFrame();
  FRAME_Pace();
  if (!SYS_IsWindowMinimised()) DD_PublishScreen(VIDEO_Primary);
}
