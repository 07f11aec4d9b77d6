// Display device and mode selection: fixes the screen size, depth, frame size
// and window mode before the main window is created.
// Depends on: runtime (log, settings), platform/sys.h (library loading).
#pragma once
#include <cstdint>

extern uint32_t VIDEO_ScreenWidth, VIDEO_ScreenHeight;  // display mode or client area
extern uint8_t VIDEO_Bpp;                               // bits per pixel (full screen)
extern uint32_t VIDEO_FrameWidth, VIDEO_FrameHeight;    // the engine's frame
extern int32_t VIDEO_Device;                            // index into the device table
extern bool VIDEO_Windowed;                             // window or full screen

// Chooses device and mode from the settings (and the setup dialog when it is
// available). False ends the program. Called once by the program entry.
bool VIDEO_Init();
