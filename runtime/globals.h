// Process-wide flags shared by the main thread (window procedure) and the demo
// thread. Each is written whole by one side and polled by the other; they are
// atomics so that this holds on every compiler and under ThreadSanitizer.
// Depends on: nothing (SYS_Thread of platform/sys.h only named, not included).
#pragma once
#include <atomic>
#include <cstdint>

struct SYS_Thread;

extern std::atomic<bool> GBL_MMXDetected;   // the processor has MMX
extern std::atomic<bool> GBL_UseMMX;        // the 64-bit code paths are used
extern std::atomic<bool> GBL_Quit;          // the user asked to end the production
extern std::atomic<bool> GBL_ThreadDone;    // the demo thread has finished
extern std::atomic<uint8_t> GBL_Keys[256];  // 1 while the key with that code is held
extern std::atomic<bool> GBL_ShowProfile;   // profiler and its overlay are on
extern std::atomic<bool> GBL_ShowFps;       // frame-rate text is drawn
extern void* GBL_Window;                    // the main window (SDL_Window*), null until created
extern void* GBL_Instance;                  // the program's instance (kept for the video code)
extern std::atomic<SYS_Thread*> GBL_Thread; // the demo thread; SYS_InvalidThread() once it ended
// The window's background is erased (windowed display); the display set-up clears
// it for full screen.
extern std::atomic<bool> VIDEO_EraseBackground;
