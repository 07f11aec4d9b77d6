// Process-wide flags and their start values.
#include "runtime/globals.h"

// Gives the shared flags their storage and constant start values, set before any thread runs.
std::atomic<bool> GBL_MMXDetected{true};
std::atomic<bool> GBL_UseMMX{true};
std::atomic<bool> GBL_Quit{false};
std::atomic<bool> GBL_ThreadDone{false};
// Static storage is zeroed, so no key counts as held at start.
std::atomic<uint8_t> GBL_Keys[256];
std::atomic<bool> GBL_ShowProfile{false};
std::atomic<bool> GBL_ShowFps{false};
void* GBL_Window = nullptr;
void* GBL_Instance = nullptr;
std::atomic<SYS_Thread*> GBL_Thread{nullptr};
std::atomic<bool> VIDEO_EraseBackground{true};
