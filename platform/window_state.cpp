// Window state shared by the two threads: geometry, minimised flag, title and
// icon. The demo thread writes here; the changes reach SDL on the main thread
// through posted tasks, at most one pending task of each kind.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

// Keeps the window's geometry, title and icon in one record guarded by stateMutex, which the
// getters read without touching SDL. A setter changes the record under the lock, then Post queues
// the matching Apply task for the main thread. The task reads the record afresh when it runs, so a
// burst of changes ends in one SDL update with the latest values.
struct SYS_Icon {
  uint32_t pixels[32 * 32];
};

namespace {

std::mutex stateMutex;
struct State {
  SYS_Rect windowRect{0, 0, 0, 0};
  bool windowPopup = false;
  std::string windowTitle;
  SYS_Icon* classIcon = nullptr;
  // A copy of the pixels, so ApplyIcon never reads an icon that its owner has freed since.
  uint32_t pendingIcon[32 * 32];
};
State g;
std::atomic<bool> minimised{false};
std::atomic<bool> titlePending{false}, iconPending{false}, sizePending{false};

SDL_Window* Window() { return static_cast<SDL_Window*>(SYS_WindowSdlHandle()); }

void ApplyTitle(void*) {
  // Cleared before the title is read, so a change after the read posts a new task. Cleared
  // afterwards, a change in between would find the flag set and never reach SDL.
  titlePending = false;
  std::string title = SYS_GetWindowText();
  if (Window()) SDL_SetWindowTitle(Window(), title.c_str());
}

void ApplyIcon(void*) {
  iconPending = false;
  uint32_t pixels[32 * 32];
  {
    std::lock_guard lock(stateMutex);
    std::memcpy(pixels, g.pendingIcon, sizeof(pixels));
  }
  // The surface borrows the local array instead of copying it, so it must be freed before this
  // function returns.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_RGB888);
  if (!surface) return;
  if (Window()) SDL_SetWindowIcon(Window(), surface);
  SDL_FreeSurface(surface);
}

// Shrinks a window's client area (its shape kept) and moves it so that the
// window with its frame stays inside the desktop's usable area. The program
// still sees the size it asked for: the picture is scaled into what fits.
void FitUsableArea(int* x, int* y, int* width, int* height) {
  // A negative index means failure; display 0 is used then.
  int display = std::max(0, SDL_GetWindowDisplayIndex(Window()));
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  // The frame a window manager reports, else the program's own idea of it.
  int top = 0, left = 0, bottom = 0, right = 0;
  // An answer of all zeros counts as no answer. The fallback frame is 23 - 3 = 20 pixels on top
  // and 3 on the other sides.
  if (SDL_GetWindowBordersSize(Window(), &top, &left, &bottom, &right) != 0 || top + left + bottom + right == 0) {
    top = SYS_BORDER_HEIGHT - SYS_BORDER_WIDTH / 2;
    left = right = bottom = SYS_BORDER_WIDTH / 2;
  }
  int roomWidth = std::max(1, usable.w - left - right), roomHeight = std::max(1, usable.h - top - bottom);
  // Compares the two shapes by cross-multiplying, in 64 bits so the products cannot overflow. A
  // 1280 × 960 client with room for 1018 × 745 gives 953600 against 977280, so height is the
  // tighter limit and the result is 993 × 745.
  if (int64_t{*width} * roomHeight > int64_t{*height} * roomWidth) {
    if (*width > roomWidth) {
      *height = std::max(1, static_cast<int>(int64_t{*height} * roomWidth / *width));
      *width = roomWidth;
    }
  } else if (*height > roomHeight) {
    *width = std::max(1, static_cast<int>(int64_t{*width} * roomHeight / *height));
    *height = roomHeight;
  }
  *x = std::clamp(*x, usable.x + left, std::max(usable.x + left, usable.x + usable.w - right - *width));
  *y = std::clamp(*y, usable.y + top, std::max(usable.y + top, usable.y + usable.h - bottom - *height));
}

// The client size and position of a bordered window follow its outer rectangle.
void ApplySize(void*) {
  sizePending = false;
  SYS_Rect rect;
  bool popup;
  {
    std::lock_guard lock(stateMutex);
    rect = g.windowRect;
    popup = g.windowPopup;
  }
  // A popup, full-screen display included, keeps the size and place it has.
  if (!Window() || popup) return;
  int width = std::max(1, rect.right - rect.left - SYS_BORDER_WIDTH);
  int height = std::max(1, rect.bottom - rect.top - SYS_BORDER_HEIGHT);
  // An outer rectangle from (100, 50) to (746, 553) gives a 640 × 480 client at (103, 70).
  int x = rect.left + SYS_BORDER_WIDTH / 2, y = rect.top + SYS_BORDER_HEIGHT - SYS_BORDER_WIDTH / 2;
  FitUsableArea(&x, &y, &width, &height);
  SDL_SetWindowSize(Window(), width, height);
  SDL_SetWindowPosition(Window(), x, y);
}

void Post(std::atomic<bool>& pending, void (*task)(void*)) {
  // Without a window the flag stays untouched, else it would remain set with no task to clear it.
  // Only the caller that turns it from false to true posts.
  if (!SYS_WindowExists() || pending.exchange(true)) return;
  SYS_PostToMainThread(task, nullptr);
}

}  // namespace

void SYS_NoteWindowCreated(int32_t x, int32_t y, int32_t width, int32_t height, bool popup) {
  {
    std::lock_guard lock(stateMutex);
    g.windowRect = SYS_Rect{x, y, x + width, y + height};
    g.windowPopup = popup;
  }
  minimised = false;
}

void SYS_GetWindowRect(SYS_Rect* rect) {
  std::lock_guard lock(stateMutex);
  *rect = g.windowRect;
}

void SYS_GetClientRect(SYS_Rect* rect) {
  std::lock_guard lock(stateMutex);
  int32_t width = g.windowRect.right - g.windowRect.left - (g.windowPopup ? 0 : SYS_BORDER_WIDTH);
  int32_t height = g.windowRect.bottom - g.windowRect.top - (g.windowPopup ? 0 : SYS_BORDER_HEIGHT);
  *rect = SYS_Rect{0, 0, std::max(0, width), std::max(0, height)};
}

void SYS_SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height) {
  {
    std::lock_guard lock(stateMutex);
    g.windowRect = SYS_Rect{x, y, x + width, y + height};
  }
  Post(sizePending, ApplySize);
}

// Posts nothing; marking the window as a popup also makes an ApplySize still queued leave it
// alone.
void SYS_NoteFullScreenRect(const SYS_Rect& rect) {
  std::lock_guard lock(stateMutex);
  g.windowRect = rect;
  g.windowPopup = true;
}

bool SYS_IsWindowMinimised() { return minimised; }

void SYS_SetWindowMinimised(bool value) { minimised = value; }

void SYS_SetWindowText(const char* text) {
  {
    std::lock_guard lock(stateMutex);
    // Null counts as an empty title, and an unchanged title posts no task.
    if (g.windowTitle == (text ? text : "")) return;
    g.windowTitle = text ? text : "";
  }
  Post(titlePending, ApplyTitle);
}

std::string SYS_GetWindowText() {
  std::lock_guard lock(stateMutex);
  return g.windowTitle;
}

SYS_Icon* SYS_CreateIcon(const uint32_t* pixels) {
  auto* icon = new SYS_Icon;
  std::memcpy(icon->pixels, pixels, sizeof(icon->pixels));
  return icon;
}

void SYS_DestroyIcon(SYS_Icon* icon) { delete icon; }

SYS_Icon* SYS_SetClassIcon(SYS_Icon* icon) {
  SYS_Icon* previous;
  {
    std::lock_guard lock(stateMutex);
    previous = g.classIcon;
    g.classIcon = icon;
    // Null only detaches the icon: nothing is posted and SDL keeps the picture it has.
    // SYS_DestroyMainWindow uses this to get back the last icon and free it.
    if (!icon) return previous;
    std::memcpy(g.pendingIcon, icon->pixels, sizeof(g.pendingIcon));
  }
  Post(iconPending, ApplyIcon);
  return previous;
}

const SYS_Icon* SYS_GetClassIcon() {
  std::lock_guard lock(stateMutex);
  return g.classIcon;
}

const uint32_t* SYS_IconPixels(const SYS_Icon* icon) { return icon ? icon->pixels : nullptr; }
