// The main window's procedure: key states, the function keys and the end of
// the run when the window goes away.
// Depends on: runtime/globals.h, music (F9), platform/window.h.
#pragma once
#include <cstdint>

// Handles one window message on the main thread.
long WND_Procedure(uint32_t message, uint32_t wParam);
