// Display device and mode selection: lists the display devices and their modes,
// runs the setup dialog of the tavolen library when it is available, and fixes
// the screen size, depth, frame size and window mode before the main window is
// created.
// Depends on: runtime (log, settings, library calls), platform/display.h, platform/sys.h,
// setup/setup.h (the library's function types).
#pragma once
#include <cstdint>

constexpr uint32_t VIDEO_MAX_DEVICES = 16;  // rows of the device table
constexpr uint32_t VIDEO_MAX_MODES = 64;    // modes kept per device

// One display device as the enumeration gave it.
struct VideoDevice {
  uint8_t identifier[16];        // all zero for the primary display device
  char driverName[256];          // logged
  char driverDescription[256];   // shown in the setup dialog
};

// One display mode of a device.
struct VideoMode {
  uint32_t width, height;
  uint8_t bpp;                   // 8, 15, 16, 24, 32
};

extern VideoDevice VIDEO_Devices[VIDEO_MAX_DEVICES];       // filled in enumeration order
extern uint32_t VIDEO_DeviceCount;
extern VideoMode VIDEO_Modes[VIDEO_MAX_DEVICES][VIDEO_MAX_MODES];
extern uint32_t VIDEO_ModeCount[VIDEO_MAX_DEVICES];

extern uint32_t VIDEO_ScreenWidth, VIDEO_ScreenHeight;  // display mode or client area
extern uint8_t VIDEO_Bpp;                               // bits per pixel (full screen)
extern uint32_t VIDEO_FrameWidth, VIDEO_FrameHeight;    // the engine's frame
extern int32_t VIDEO_Device;                            // index into the device table
extern bool VIDEO_Windowed;                             // window or full screen
// True when VIDEO_Init returned false because the user left the setup dialog
// without RUN (a choice, not a failure; the program ends with status 0).
extern bool VIDEO_SetupCancelled;

// Chooses device and mode from the settings (and the setup dialog when it is
// available). False ends the program. Called once by the program entry.
bool VIDEO_Init();
// Fills the device table and every device's modes; false (with an error box) when
// there is no device or a device lacks the newer interface. Called by VIDEO_Init.
bool VIDEO_EnumerateDevices();
// True when the setup dialog may offer `mode` under the settings: the allowed-mode
// list, FixedScreen's minimum size and No8bpp.
bool VIDEO_ModeOffered(const VideoMode& mode);
// Runs the setup dialog with the tables and takes the user's choices back; false
// when the library is missing or incomplete or the user cancelled. Called by VIDEO_Init.
bool VIDEO_SetupMenu(uint32_t* width, uint32_t* height, uint8_t* bpp, int32_t* windowed, int32_t* device);
// Base name of the setup library ("tavolen"); tests point it at a stand-in.
void VIDEO_SetSetupLibraryName(const char* baseName);
