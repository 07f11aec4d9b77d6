// Main window and message loop on SDL2.
#include "platform/window.h"
#include "platform/sys.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct MainThreadTask {
  void (*fn)(void*);
  void* arg;
};

struct State {
  SDL_Window* mainWindow = nullptr;
  SYS_WindowProc windowProcedure = nullptr;
  Uint32 mainThreadEvent = static_cast<Uint32>(-1);
  std::vector<MainThreadTask> pendingTasks;
};
State g;
std::atomic<bool> windowShowsFrames{false};
std::atomic<const SYS_WindowPainter*> windowPainter{nullptr};

// True when SDL's video runs on the display the environment names. Left to
// itself SDL falls back to drivers that show nothing (offscreen, KMS) when the
// named display cannot be opened; a driver the user chose is taken as it is.
bool OnNamedDisplay(bool userChoseDriver) {
  if (SYS_IsHeadless() || userChoseDriver) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  const bool userChoseDriver = chosen && chosen[0];
  SYS_PrepareDrivers();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!OnNamedDisplay(userChoseDriver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  g.mainThreadEvent = SDL_RegisterEvents(1);
  return true;
}

// The class brush: an X window gets a black background, which the server
// paints on every exposure before the program draws anything.
void SetBlackBackground(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XSetWindowBackground(display, info.info.x11.window, BlackPixel(display, DefaultScreen(display)));
  XClearWindow(display, info.info.x11.window);
  XFlush(display);
}

// Paints the client area: through the painter, else black through the window surface.
void EraseClientArea() {
  if (!g.mainWindow) return;
  if (const SYS_WindowPainter* painter = windowPainter.load()) {
    painter->paint();
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(g.mainWindow);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(g.mainWindow);
}

// Tasks whose event SDL would not take (a full queue, a filter): they wait
// here for the main thread, which runs them in its message loop.
std::mutex pendingMutex;

// A task without an event (no video, or SDL would not take it): the main
// thread runs it at once, any other thread leaves it to the main thread.
void RunOrKeep(const MainThreadTask& task) {
  if (SYS_IsMainThread()) {
    task.fn(task.arg);
    return;
  }
  std::lock_guard lock(pendingMutex);
  g.pendingTasks.push_back(task);
}

// Runs the tasks kept pending, in the order they were posted (main thread only).
bool RunKeptTasks() {
  std::vector<MainThreadTask> tasks;
  {
    std::lock_guard lock(pendingMutex);
    tasks.swap(g.pendingTasks);
  }
  for (const MainThreadTask& task : tasks) task.fn(task.arg);
  return !tasks.empty();
}

long Dispatch(uint32_t message, uint32_t wParam) {
  return g.windowProcedure ? g.windowProcedure(message, wParam) : SYS_DefWindowProc(message, wParam);
}

bool DispatchEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint32_t key = SYS_VirtualKeyFromSdl(event.key.keysym.sym);
      if (key == 0) return false;
      Dispatch(event.type == SDL_KEYDOWN ? SYS_WM_KEYDOWN : SYS_WM_KEYUP, key);
      return true;
    }
    case SDL_QUIT:
      Dispatch(SYS_WM_CLOSE, 0);
      return true;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        Dispatch(SYS_WM_CLOSE, 0);
        return true;
      }
      if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) SYS_SetWindowMinimised(true);
      if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
          event.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        SYS_SetWindowMinimised(g.mainWindow && (SDL_GetWindowFlags(g.mainWindow) & SDL_WINDOW_MINIMIZED));
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Dispatch(SYS_WM_ERASEBKGND, 0);
        return true;
      }
      return false;
    default:
      if (event.type == g.mainThreadEvent) {
        auto* task = static_cast<MainThreadTask*>(event.user.data1);
        task->fn(task->arg);
        delete task;
        return true;
      }
      return false;
  }
}

}  // namespace

bool SYS_CreateMainWindow(const char* title, int x, int y, int width, int height, bool popup,
                          SYS_WindowProc procedure) {
  if (!EnsureVideo()) return false;
  int clientWidth = popup ? width : width - SYS_BORDER_WIDTH;
  int clientHeight = popup ? height : height - SYS_BORDER_HEIGHT;
  if (clientWidth < 1) clientWidth = 1;
  if (clientHeight < 1) clientHeight = 1;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | (popup ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
  int left = popup ? x : x + SYS_BORDER_WIDTH / 2, top = popup ? y : y + SYS_BORDER_HEIGHT - SYS_BORDER_WIDTH / 2;
  // Made for OpenGL where the system has it, so that the renderer the
  // display draws with later need not make the window anew.
  g.mainWindow = SDL_CreateWindow(title ? title : "", left, top, clientWidth, clientHeight, flags | SDL_WINDOW_OPENGL);
  if (!g.mainWindow) g.mainWindow = SDL_CreateWindow(title ? title : "", left, top, clientWidth, clientHeight, flags);
  if (!g.mainWindow) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  windowShowsFrames = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
  SetBlackBackground(g.mainWindow);
  g.windowProcedure = procedure;
  SYS_NoteWindowCreated(x, y, width, height, popup);
  SYS_SetWindowText(title ? title : "");
  return true;
}

void SYS_ShowMainWindow() {
  if (!g.mainWindow) return;
  SDL_ShowWindow(g.mainWindow);
  Dispatch(SYS_WM_ERASEBKGND, 0);  // as UpdateWindow does before the first paint
}

void SYS_ShowCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SYS_InitVideo() { return EnsureVideo(); }

bool SYS_WindowExists() { return g.mainWindow != nullptr; }

bool SYS_WindowShowsFrames() { return windowShowsFrames; }

void* SYS_WindowSdlHandle() { return g.mainWindow; }

bool SYS_DispatchOneMessage(uint32_t waitMs) {
  if (RunKeptTasks()) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Delay(waitMs);
    return false;
  }
  SDL_Event event;
  if (!SDL_WaitEventTimeout(&event, static_cast<int>(waitMs))) return false;
  return DispatchEvent(event);
}

long SYS_DefWindowProc(uint32_t message, uint32_t) {
  if (message == SYS_WM_CLOSE && g.mainWindow) {
    SDL_HideWindow(g.mainWindow);
    Dispatch(SYS_WM_DESTROY, 0);
  }
  if (message == SYS_WM_ERASEBKGND) {
    EraseClientArea();
    return 1;
  }
  return 0;
}

long SYS_SendMessage(uint32_t message, uint32_t wParam) { return Dispatch(message, wParam); }

// Runs the tasks still queued for the main thread, so that none is lost at the end.
static void RunPendingTasks() {
  RunKeptTasks();
  if (g.mainThreadEvent == static_cast<Uint32>(-1) || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, g.mainThreadEvent, g.mainThreadEvent) == 1) DispatchEvent(event);
}

void SYS_DestroyMainWindow() {
  RunPendingTasks();
  SYS_DestroyIcon(SYS_SetClassIcon(nullptr));
  if (const SYS_WindowPainter* painter = windowPainter.load()) painter->release();
  if (g.mainWindow) SDL_DestroyWindow(g.mainWindow);
  g.mainWindow = nullptr;
  windowShowsFrames = false;
  g.windowProcedure = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SYS_PostToMainThread(void (*fn)(void*), void* arg) {
  if (g.mainThreadEvent == static_cast<Uint32>(-1)) {
    RunOrKeep(MainThreadTask{fn, arg});
    return;
  }
  SDL_Event event{};
  event.type = g.mainThreadEvent;
  event.user.data1 = new MainThreadTask{fn, arg};
  if (SDL_PushEvent(&event) != 1) {
    delete static_cast<MainThreadTask*>(event.user.data1);
    RunOrKeep(MainThreadTask{fn, arg});
  }
}

namespace {

struct BoxRequest {
  const char* text;
  const char* caption;
  std::mutex mutex;
  std::condition_variable closed;
  bool done = false;
};

void ShowBoxOnMainThread(void* arg) {
  auto* request = static_cast<BoxRequest*>(arg);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, request->caption, request->text, g.mainWindow);
  std::lock_guard lock(request->mutex);
  request->done = true;
  request->closed.notify_all();
}

}  // namespace

void SYS_WindowShowMessageBox(const char* text, const char* caption) {
  BoxRequest request;
  request.text = text;
  request.caption = caption;
  SYS_PostToMainThread(ShowBoxOnMainThread, &request);
  std::unique_lock lock(request.mutex);
  request.closed.wait(lock, [&] { return request.done; });
}

void SYS_SetWindowPainter(const SYS_WindowPainter* painter) { windowPainter = painter; }

uint32_t SYS_VirtualKeyFromSdl(int32_t sdlKey) {
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 0x41 + static_cast<uint32_t>(sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return 0x30 + static_cast<uint32_t>(sdlKey - SDLK_0);
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return SYS_VK_F1 + static_cast<uint32_t>(sdlKey - SDLK_F1);
  switch (sdlKey) {
    case SDLK_ESCAPE: return SYS_VK_ESCAPE;
    case SDLK_BACKSPACE: return SYS_VK_BACK;
    case SDLK_TAB: return SYS_VK_TAB;
    case SDLK_RETURN: return SYS_VK_RETURN;
    case SDLK_SPACE: return SYS_VK_SPACE;
    case SDLK_PAGEUP: return SYS_VK_PRIOR;
    case SDLK_PAGEDOWN: return SYS_VK_NEXT;
    case SDLK_HOME: return SYS_VK_HOME;
    case SDLK_LEFT: return SYS_VK_LEFT;
    case SDLK_UP: return SYS_VK_UP;
    case SDLK_RIGHT: return SYS_VK_RIGHT;
    case SDLK_DOWN: return SYS_VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return SYS_VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return SYS_VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return SYS_VK_MENU;
    default: return 0;
  }
}
