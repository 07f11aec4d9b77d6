// The program's one window and its message loop, on SDL2 (main thread only).
// SDL events become window messages with the virtual-key codes of the program's
// key table and are dispatched to the window procedure the shell registers.
// Depends on: SDL2.
#pragma once
#include <cstdint>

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
// terms; a bordered window's client area is 6 × 23 pixels smaller (3-pixel
// borders and a 20-pixel caption), a popup's is the whole size.
bool SYS_CreateMainWindow(const char* title, int x, int y, int width, int height, bool popup,
                          SYS_WindowProc procedure);
// Shows the window normally.
void SYS_ShowMainWindow();
// Shows or hides the mouse cursor over the window.
void SYS_ShowCursor(bool show);
// True between SYS_CreateMainWindow and SYS_DestroyMainWindow.
bool SYS_WindowExists();
// The SDL_Window* of the main window, or null (for SDL calls inside platform/).
void* SYS_WindowSdlHandle();
// Waits up to waitMs for one message and dispatches it to the window procedure.
// Returns true when a message was handled.
bool SYS_DispatchOneMessage(uint32_t waitMs);
// Default processing: a close request destroys the window (which sends SYS_WM_DESTROY).
long SYS_DefWindowProc(uint32_t message, uint32_t wParam);
// Sends a message straight to the window procedure (as SendMessage would).
long SYS_SendMessage(uint32_t message, uint32_t wParam);
// Destroys the window and shuts SDL's video down.
void SYS_DestroyMainWindow();
// Runs fn(arg) on the main thread during its message loop; returns at once.
void SYS_PostToMainThread(void (*fn)(void*), void* arg);
// Shows a message box from another thread: the main thread shows it, the caller waits.
void SYS_WindowShowMessageBox(const char* text, const char* caption);
// Maps an SDL key code to its virtual-key code (0 for keys the table lacks).
uint32_t SYS_VirtualKeyFromSdl(int32_t sdlKey);
