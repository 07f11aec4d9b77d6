// Display layer: the screen's hand-over from the demo thread to the window.
// Once a frame is complete the window's part of the primary surface is
// published to a one-slot mailbox (the newest wins) and the main thread is
// asked, at most once at a time, to show it. The published screen shares
// memory instead of copying it where it can: the primary surface's own (full
// screen, a window filling most of the display), or the source of a Blt left
// pending, shown stretched by the window itself. Otherwise the part is copied.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex mailboxMutex;
struct State {
  DD_Screen mailbox;
  bool mailboxFilled = false;
};
State g;
std::atomic<bool> presentPending{false};
std::atomic<DD_PresentHook> presentHook{nullptr};  // DD_SetPresentHook

DD_Rect Offset(const DD_Rect& r, int32_t dx, int32_t dy) {
  return DD_Rect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// A Blt pending on the primary whose box is exactly the window's area: the
// screen is the Blt's source, placed (and, at another size, stretched) where
// the Blt would have put it, black around it.
bool ShowPendingBlt(const DD_Surface* primary, const DD_Rect& area, const DD_Rect& inside, DD_Screen* screen) {
  const DD_PendingBlt& blt = primary->pending;
  if (!blt.pixels || !DD_Same(blt.box, area) || !DD_Same(blt.clip, inside)) return false;
  screen->pixels = blt.pixels;
  screen->pitch = blt.pitch;
  int64_t targetWidth = blt.target.right - blt.target.left, targetHeight = blt.target.bottom - blt.target.top;
  if (targetWidth != blt.width || targetHeight != blt.height) {
    screen->blockWidth = blt.width;
    screen->blockHeight = blt.height;
    screen->inside = Offset(blt.target, area.left, area.top);
    return true;
  }
  DD_Rect shown = DD_Intersect(blt.target, inside);
  if (shown.right <= shown.left || shown.bottom <= shown.top) return false;
  screen->offset = static_cast<size_t>(shown.top - blt.target.top) * blt.pitch +
                   static_cast<size_t>(shown.left - blt.target.left) * DD_BytesPerPixel(primary->bpp);
  screen->blockWidth = static_cast<uint32_t>(shown.right - shown.left);
  screen->blockHeight = static_cast<uint32_t>(shown.bottom - shown.top);
  screen->inside = Offset(shown, area.left, area.top);
  return true;
}

// A copy of the window's part, black where it leaves the surface.
void CopyArea(const DD_Surface* primary, const DD_Rect& area, const DD_Rect& inside, DD_Screen* screen) {
  uint32_t size = DD_BytesPerPixel(primary->bpp);
  screen->inside = DD_Rect{0, 0, static_cast<int32_t>(screen->width), static_cast<int32_t>(screen->height)};
  screen->blockWidth = screen->width;
  screen->blockHeight = screen->height;
  screen->pitch = static_cast<int32_t>((screen->width * size + 3) & ~3u);
  size_t bytes = static_cast<size_t>(screen->pitch) * screen->height;
  std::shared_ptr<DD_Pixels> copy = DD_FreshPixels(bytes);
  copy->owner = nullptr;  // a copy of the window's part, no surface's content
  uint8_t* to = copy->data();
  const uint8_t* from = primary->memory->data();
  size_t rowBytes = static_cast<size_t>(screen->width) * size;
  for (int32_t y = 0; y < static_cast<int32_t>(screen->height); ++y) {
    uint8_t* row = to + static_cast<size_t>(y) * screen->pitch;
    int32_t sy = area.top + y;
    if (sy < inside.top || sy >= inside.bottom || inside.right <= inside.left) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    size_t left = static_cast<size_t>(inside.left - area.left) * size;
    size_t middle = static_cast<size_t>(inside.right - inside.left) * size;
    std::memset(row, 0, left);
    std::memcpy(row + left, from + static_cast<size_t>(sy) * primary->pitch + static_cast<size_t>(inside.left) * size,
                middle);
    std::memset(row + left + middle, 0, rowBytes - left - middle);
    DD_HandOverByteCount += middle;
  }
  screen->pixels = std::move(copy);
}

// The part of the primary surface that the window shows. When what lies on
// the surface is most of the surface (full screen; a window filling the
// display), the screen shares the surface's memory: nothing is copied now,
// and the surface copies only what it does not overwrite once it is drawn
// again (DD_WritablePixels).
DD_Screen CaptureScreen(DD_Surface* primary) {
  DD_Rect whole{0, 0, static_cast<int32_t>(primary->width), static_cast<int32_t>(primary->height)};
  DD_Rect area = primary->fullScreen ? whole : DD_WindowClientOnScreen();
  DD_Screen screen;
  screen.width = static_cast<uint32_t>(std::max(0, area.right - area.left));
  screen.height = static_cast<uint32_t>(std::max(0, area.bottom - area.top));
  screen.bpp = primary->bpp;
  screen.fullScreen = primary->fullScreen;
  DD_Rect inside = DD_Intersect(area, whole);
  bool some = inside.right > inside.left && inside.bottom > inside.top;
  if (some && DD_ScreensShared() && ShowPendingBlt(primary, area, inside, &screen)) return screen;
  DD_Settle(primary);
  uint64_t insidePixels = some ? uint64_t(inside.right - inside.left) * uint64_t(inside.bottom - inside.top) : 0;
  if (DD_ScreensShared() && some && 2 * insidePixels >= uint64_t{primary->width} * primary->height) {
    screen.pixels = primary->memory;
    screen.pitch = primary->pitch;
    screen.offset = static_cast<size_t>(inside.top) * primary->pitch +
                    static_cast<size_t>(inside.left) * DD_BytesPerPixel(primary->bpp);
    screen.blockWidth = static_cast<uint32_t>(inside.right - inside.left);
    screen.blockHeight = static_cast<uint32_t>(inside.bottom - inside.top);
    screen.inside = Offset(inside, area.left, area.top);
    return screen;
  }
  CopyArea(primary, area, inside, &screen);
  return screen;
}

}  // namespace

const uint8_t* DD_Screen::At(int32_t x, int32_t y) const {
  if (x < inside.left || x >= inside.right || y < inside.top || y >= inside.bottom) return nullptr;
  int64_t bx = int64_t{x - inside.left} * blockWidth / (inside.right - inside.left);
  int64_t by = int64_t{y - inside.top} * blockHeight / (inside.bottom - inside.top);
  return pixels->data() + offset + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * DD_BytesPerPixel(bpp);
}

void DD_PublishScreen(DD_Surface* primary) {
  if (!DD_IsLive(primary)) return;
  if (DD_PresentHook hook = presentHook.load()) {
    DD_Settle(primary);
    hook(primary->memory->data(), primary->width, primary->height, primary->pitch, primary->bpp);
    return;
  }
  DD_Screen screen = CaptureScreen(primary);
  {
    std::lock_guard lock(mailboxMutex);
    std::swap(g.mailbox, screen);
    g.mailboxFilled = true;
  }
  // Memory the screen let go of that no surface holds serves the next copy.
  if (screen.pixels && screen.pixels.use_count() == 1)
    DD_KeepSpare(std::const_pointer_cast<DD_Pixels>(std::move(screen.pixels)));
  // Nothing is handed to the window when nobody can see it (headless).
  if (SYS_WindowShowsFrames() && !presentPending.exchange(true)) SYS_PostToMainThread(DD_PresentOnMainThread, nullptr);
}

void DD_SetPresentHook(DD_PresentHook hook) { presentHook = hook; }

bool DD_WithPublishedScreen(void (*use)(const DD_Screen& screen, void* context), void* context) {
  presentPending = false;
  std::lock_guard lock(mailboxMutex);
  if (!g.mailboxFilled || !g.mailbox.pixels) return false;
  use(g.mailbox, context);
  return true;
}

bool DD_ReadScreen(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  std::lock_guard lock(mailboxMutex);
  if (!g.mailboxFilled || !pixels) return false;
  *width = g.mailbox.width;
  *height = g.mailbox.height;
  pixels->resize(static_cast<size_t>(g.mailbox.width) * g.mailbox.height);
  for (uint32_t y = 0; y < g.mailbox.height; ++y)
    for (uint32_t x = 0; x < g.mailbox.width; ++x)
      if (const uint8_t* at = g.mailbox.At(static_cast<int32_t>(x), static_cast<int32_t>(y)))
        (*pixels)[y * g.mailbox.width + x] = DD_LoadRgb(at, g.mailbox.bpp);
      else
        (*pixels)[y * g.mailbox.width + x] = 0;
  return true;
}
