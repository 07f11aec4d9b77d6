// Window procedure.
#include "shell/window_proc.h"
#include "shell/edit_mode.h"
#include "music/music.h"
#include "runtime/globals.h"
#include "platform/window.h"

namespace {

// Window messages update the shared key table and run flags; a key release first clears its entry,
// then goes to the edit mode, and acts as a function key only if not taken there.
void OnKeyReleased(uint32_t key) {
  if (EDIT_KeyReleased(key)) return;
  switch (key) {
    case SYS_VK_ESCAPE:
      GBL_Quit = true;
      break;
    case SYS_VK_F8:
      GBL_ShowProfile = !GBL_ShowProfile;
      break;
    case SYS_VK_F9:
      // The previous level is not kept: a volume of 120 goes to 0, and the next F9 gives 255.
      MUSIC_SetVolume(MUSIC_GetVolume() == 0 ? 255 : 0);
      break;
    case SYS_VK_F11:
      if (GBL_MMXDetected) GBL_UseMMX = !GBL_UseMMX;
      break;
    case SYS_VK_F12:
      GBL_ShowFps = !GBL_ShowFps;
      break;
    default:
      break;
  }
}

}  // namespace

long WND_Procedure(uint32_t message, uint32_t wParam) {
  switch (message) {
    case SYS_WM_DESTROY:
      GBL_Quit = true;
      return 0;
    case SYS_WM_ERASEBKGND:
      return VIDEO_EraseBackground ? SYS_DefWindowProc(message, wParam) : 0;
    case SYS_WM_KEYDOWN:
      // The mask keeps the index within 0-255, so 0x141 marks entry 0x41.
      GBL_Keys[wParam & 0xFF] = 1;
      return SYS_DefWindowProc(message, wParam);
    case SYS_WM_KEYUP:
      GBL_Keys[wParam & 0xFF] = 0;
      OnKeyReleased(wParam);
      return SYS_DefWindowProc(message, wParam);
    default:
      return SYS_DefWindowProc(message, wParam);
  }
}
