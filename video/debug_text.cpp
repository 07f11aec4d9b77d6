// Debug text on the primary surface's device context.
#include "video/debug_text.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/ddraw_result.h"
#include "runtime/log.h"
#include "platform/window.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats the text, borrows the primary surface's device context, draws and gives the context
// back. Both display calls leave their result in VIDEO_LastResult; a lost surface is passed over
// without an error line.
struct State {
  char textBuffer[256];  // one buffer for the process, used by the demo thread only
};
State g;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

}  // namespace

void VIDEO_DebugPrint(int32_t x, int32_t y, const char* format, ...) {
  if (SYS_IsWindowMinimised() || !VIDEO_Primary || !format) return;
  SYS_Rect window;
  SYS_GetWindowRect(&window);
  // With the window at (100, 50), text at (10, 10) lands at (110, 60), or at (113, 83) when
  // VIDEO_Windowed is set.
  x += window.left;
  y += window.top;
  if (VIDEO_Windowed) {
    x += 3;
    y += 23;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(g.textBuffer, sizeof(g.textBuffer), format, args);
  va_end(args);
  DD_DC* dc = nullptr;
  VIDEO_LastResult = DD_GetDC(VIDEO_Primary, &dc);
  // Testing for the loss first skips the error line; either way there is no context to release.
  if (VIDEO_LastResult == DDERR_SURFACELOST || LOG_VideoError("Getting DC in DEBUG")) return;
  DD_DCSetTextColor(dc, kWhite);
  DD_DCTextOut(dc, x + 1, y + 1, g.textBuffer);
  DD_DCTextOut(dc, x - 1, y + 1, g.textBuffer);
  DD_DCTextOut(dc, x + 1, y - 1, g.textBuffer);
  DD_DCTextOut(dc, x - 1, y - 1, g.textBuffer);
  // Black goes last, over the four white copies.
  DD_DCSetTextColor(dc, kBlack);
  DD_DCTextOut(dc, x, y, g.textBuffer);
  VIDEO_LastResult = DD_ReleaseDC(VIDEO_Primary, dc);
  if (VIDEO_LastResult != DDERR_SURFACELOST) LOG_VideoError("Releasing DC in DEBUG");
}
