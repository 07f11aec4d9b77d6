// The program's one window and its message loop, on SDL2 (main thread only).
// SDL events become window messages with the virtual-key codes of the program's
// key table and are dispatched to the window procedure the shell registers.
// Depends on: SDL2.
#pragma once
#include <cstdint>
#include <string>

// Window messages the program handles.
enum : uint32_t {
  SYS_WM_DESTROY = 0x0002,
  SYS_WM_CLOSE = 0x0010,
  SYS_WM_ERASEBKGND = 0x0014,
  SYS_WM_KEYDOWN = 0x0100,
  SYS_WM_KEYUP = 0x0101,
};

// Virtual-key codes (the Windows values) of the keys the program names.
enum : uint32_t {
  SYS_VK_BACK = 0x08,
  SYS_VK_TAB = 0x09,
  SYS_VK_RETURN = 0x0D,
  SYS_VK_SHIFT = 0x10,
  SYS_VK_CONTROL = 0x11,
  SYS_VK_MENU = 0x12,
  SYS_VK_ESCAPE = 0x1B,
  SYS_VK_SPACE = 0x20,
  SYS_VK_PRIOR = 0x21,  // Page Up
  SYS_VK_NEXT = 0x22,   // Page Down
  SYS_VK_HOME = 0x24,
  SYS_VK_LEFT = 0x25,
  SYS_VK_UP = 0x26,
  SYS_VK_RIGHT = 0x27,
  SYS_VK_DOWN = 0x28,
  SYS_VK_F1 = 0x70,
  SYS_VK_F8 = 0x77,
  SYS_VK_F9 = 0x78,
  SYS_VK_F11 = 0x7A,
  SYS_VK_F12 = 0x7B,
};

// Window procedure: gets each message with its parameter (the key code for keys).
using SYS_WindowProc = long (*)(uint32_t message, uint32_t wParam);

// Creates the hidden main window. Width and height are the outer size in Windows
// terms; a bordered window's client area is SYS_BORDER_WIDTH × SYS_BORDER_HEIGHT
// pixels smaller (3-pixel borders and a 20-pixel caption), a popup's is the
// whole size.
bool SYS_CreateMainWindow(const char* title, int x, int y, int width, int height, bool popup,
                          SYS_WindowProc procedure);
// Shows the window normally and has its background erased (SYS_WM_ERASEBKGND).
// Under X the window's own background is black from its creation on.
void SYS_ShowMainWindow();
// Shows or hides the mouse cursor over the window.
void SYS_ShowCursor(bool show);
// True between SYS_CreateMainWindow and SYS_DestroyMainWindow.
bool SYS_WindowExists();
// True while a window exists that someone can see: false headless (SDL's
// "dummy" and "offscreen" drivers show nothing), so frames are not copied to it.
bool SYS_WindowShowsFrames();
// The SDL_Window* of the main window, or null (for SDL calls inside platform/).
void* SYS_WindowSdlHandle();
// Waits up to waitMs for one message and dispatches it to the window procedure.
// Returns true when a message was handled.
bool SYS_DispatchOneMessage(uint32_t waitMs);
// Default processing: a close request destroys the window (which sends
// SYS_WM_DESTROY); an erase paints the client area black (the class brush).
long SYS_DefWindowProc(uint32_t message, uint32_t wParam);
// Sends a message straight to the window procedure (as SendMessage would).
long SYS_SendMessage(uint32_t message, uint32_t wParam);
// Destroys the window and shuts SDL's video down.
void SYS_DestroyMainWindow();
// Runs fn(arg) on the main thread during its message loop; returns at once.
// A task SDL's queue will not take waits for the main thread's next
// SYS_DispatchOneMessage (or the window's destruction): it never runs on
// the thread that posted it.
void SYS_PostToMainThread(void (*fn)(void*), void* arg);
// Shows a message box from another thread: the main thread shows it, the caller waits.
void SYS_WindowShowMessageBox(const char* text, const char* caption);
// Who paints the client area: `paint` draws it (on exposure and whenever its
// size changes), `release` lets go of what it holds for the window just
// before the window goes. Both run on the main thread.
struct SYS_WindowPainter {
  void (*paint)();
  void (*release)();
};
// Installs the painter (from any thread; null: the window paints itself
// black). The display's hand-over installs its own.
void SYS_SetWindowPainter(const SYS_WindowPainter* painter);
// Maps an SDL key code to its virtual-key code (0 for keys the table lacks).
uint32_t SYS_VirtualKeyFromSdl(int32_t sdlKey);

// ---- Window state for the demo thread ---------------------------------------
// The demo thread never calls SDL: it reads this state and its changes travel to
// the main thread as posted tasks. Coordinates are those the program sees: the
// window at its position on the desktop, the client area of a bordered window
// SYS_CLIENT_LEFT pixels right of and SYS_CLIENT_TOP pixels below its outer
// top-left corner.
constexpr int32_t SYS_CLIENT_LEFT = 4;
constexpr int32_t SYS_CLIENT_TOP = 23;
// How much smaller than its outer size a bordered window's client area is:
// two 3-pixel borders across, the caption and the borders down.
constexpr int32_t SYS_BORDER_WIDTH = 6;
constexpr int32_t SYS_BORDER_HEIGHT = 23;

// A rectangle (right and bottom exclusive).
struct SYS_Rect {
  int32_t left, top, right, bottom;
};

// Starts SDL's video (and the drivers of a headless run); false when it cannot,
// and when the display the environment names cannot be opened (SDL would fall
// back to a driver that shows nothing).
bool SYS_InitVideo();
// The window's outer rectangle on the desktop.
void SYS_GetWindowRect(SYS_Rect* rect);
// The client area: (0, 0) to its size.
void SYS_GetClientRect(SYS_Rect* rect);
// Records the geometry of a new window (outer size, as SYS_CreateMainWindow takes it).
void SYS_NoteWindowCreated(int32_t x, int32_t y, int32_t width, int32_t height, bool popup);
// Moves and resizes the window (outer size); the display set-up calls this.
void SYS_SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height);
// Records the window as a borderless one covering `rect` (full-screen display).
void SYS_NoteFullScreenRect(const SYS_Rect& rect);
// True while the window is minimised (kept up to date by the main thread).
bool SYS_IsWindowMinimised();
// Records the minimised state; the message loop calls it, tests too.
void SYS_SetWindowMinimised(bool minimised);
// Sets the window title (from any thread); the main thread shows it.
void SYS_SetWindowText(const char* text);
// The title last set.
std::string SYS_GetWindowText();

// A 32 × 32 icon of 0x00RRGGBB pixels.
struct SYS_Icon;
// Makes an icon from 1024 pixels, row by row from the top.
SYS_Icon* SYS_CreateIcon(const uint32_t* pixels);
// Frees an icon (null is ignored).
void SYS_DestroyIcon(SYS_Icon* icon);
// Makes `icon` the window's icon and returns the previous one (the caller frees it).
SYS_Icon* SYS_SetClassIcon(SYS_Icon* icon);
// The window's current icon, or null.
const SYS_Icon* SYS_GetClassIcon();
// The icon's 1024 pixels.
const uint32_t* SYS_IconPixels(const SYS_Icon* icon);
