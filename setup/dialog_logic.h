// The setup dialog's logic, apart from any toolkit: the driver and mode tables
// with their limits, the dialog state, preselection, the sound flag arithmetic,
// the results read by the getters, and the whole SETUP_Init sequence run
// against replaceable front-end slots (the FLTK window in the library, a
// scripted stand-in in the tests).
// Depends on: setup/setup.h (the start value of the sound flags).
#pragma once
#include "setup/setup.h"

#include <cstdint>

constexpr int SETUP_MAX_DRIVERS = 16;        // further drivers are dropped
constexpr int SETUP_MAX_RESOLUTIONS = 128;   // per driver; further modes are dropped
constexpr int SETUP_TEXT_SIZE = 128;         // description and mode text, with the zero
constexpr int SETUP_PRIORITY_COUNT = 6;      // LOWEST ... CRITICAL
constexpr int SETUP_QUALITY_COUNT = 3;       // 44, 22 and 11 KHz
constexpr int32_t SETUP_START_PRIORITY = 3;  // HIGH

// Text of the box shown when SETUP_Init gets a driver outside the list.
extern const char* const SETUP_WrongDriverText;
// Items of the priority combo box, in order.
extern const char* const SETUP_PriorityNames[SETUP_PRIORITY_COUNT];
// Sample rates of the three radio buttons, in order.
extern const int32_t SETUP_Qualities[SETUP_QUALITY_COUNT];

// One display driver with the modes it offers.
struct TSetupDriver {
  char description[SETUP_TEXT_SIZE];
  int32_t count;
  int32_t widths[SETUP_MAX_RESOLUTIONS];
  int32_t heights[SETUP_MAX_RESOLUTIONS];
  uint8_t depths[SETUP_MAX_RESOLUTIONS];
  char texts[SETUP_MAX_RESOLUTIONS][SETUP_TEXT_SIZE];  // "%dx%dx%d"
};

// The four check boxes that are handed in and read back.
enum TSetupSwitch { SWITCH_FULLSCREEN, SWITCH_LOOPED, SWITCH_SOUND, SWITCH_MMX };

// The dialog object: tables and dialog state. A value-initialised record is
// the state at library load.
struct TSetupDialog {
  int32_t lastDriver = -1;  // index of the last SETUP_AddDriver call, dropped ones too
  TSetupDriver drivers[SETUP_MAX_DRIVERS] = {};
  int32_t priority = SETUP_START_PRIORITY;
  bool switches[4] = {};    // indexed by TSetupSwitch
  bool mmxEnabled = true;   // "MMX" can be ticked only when it was handed in on
  int32_t driver = 0, resolution = 0;
  int32_t width = 0, height = 0;
  uint8_t depth = 0;
  int32_t requestedWidth = 0, requestedHeight = 0;
  uint8_t requestedDepth = 0;
  int32_t soundFlags = SETUP_START_SOUND_FLAGS;
  int32_t soundQuality = 44100;
  bool stereo = true, threeD = true;  // states of the two sound property boxes
  int32_t qualityIndex = 0;           // checked radio button
  bool dragging = false;
  int32_t anchorX = 0, anchorY = 0;   // last mouse position on screen while dragging
};

// What the getters report.
struct TSetupResults {
  int32_t driver = 0, width = 0, height = 0;
  uint8_t depth = 0;
  bool switches[4] = {};
  int32_t soundFlags = 0, soundQuality = 0, priority = 0;
};

// The toolkit side of SETUP_Init, as function slots.
struct TSetupFrontend {
  bool (*open)();                          // false: no display (after a message)
  void (*messageBox)(const char* text);    // modal box with an OK button
  bool (*run)(TSetupDialog& dialog);       // modal dialog; true when it ended with RUN
  void (*close)();                         // after the dialog, before returning
};

// SETUP_AddDriver: appends a driver; the description is cut to 127 characters.
void SETUPDLG_AddDriver(TSetupDialog& dialog, const char* description);
// SETUP_AddResolution: appends a mode to the last added driver; ignored before
// any driver, after a dropped driver and past the per-driver limit.
void SETUPDLG_AddResolution(TSetupDialog& dialog, int32_t width, int32_t height, int32_t depth);
// Number of drivers the dialog lists.
int32_t SETUPDLG_DriverCount(const TSetupDialog& dialog);
// SETUP_Init: stores the switches as results, reports a wrong driver through
// the front end and goes on with driver 0, prepares and runs the dialog, and
// copies the choices to the results when it ended with RUN.
bool SETUPDLG_Init(TSetupDialog& dialog, TSetupResults& results, const TSetupFrontend& frontend,
                   int32_t driver, int32_t width, int32_t height, int32_t depth,
                   int32_t fullScreen, int32_t looped, int32_t sound, int32_t mmx);
// Dialog start-up: check-box states, sound boxes, priority and the clamped
// selections, before the controls are filled. Called by the front end's run.
void SETUPDLG_StartUp(TSetupDialog& dialog);

// Driver combo selection: shows that driver's modes and preselects the mode
// that SETUP_Init requested.
void SETUPDLG_SelectDriver(TSetupDialog& dialog, int32_t index);
// Resolution combo selection.
void SETUPDLG_SelectResolution(TSetupDialog& dialog, int32_t index);
// Priority combo selection.
void SETUPDLG_SelectPriority(TSetupDialog& dialog, int32_t index);
// One of the four switches clicked; "MMX" stays off while it is disabled.
void SETUPDLG_SetSwitch(TSetupDialog& dialog, TSetupSwitch which, bool on);
// "Stereo" clicked: on subtracts 2 from the flags, off adds 2.
void SETUPDLG_SetStereo(TSetupDialog& dialog, bool on);
// "3D" clicked: on adds 4 to the flags, off subtracts 4.
void SETUPDLG_SetThreeD(TSetupDialog& dialog, bool on);
// Radio button 0-2 clicked: 44100, 22050 or 11000.
void SETUPDLG_SelectQuality(TSetupDialog& dialog, int32_t index);

// Mouse button pressed on the dialog at a screen position: starts a drag.
void SETUPDLG_DragStart(TSetupDialog& dialog, int32_t screenX, int32_t screenY);
// Mouse moved to a screen position: the window's offset, or false when not dragging.
bool SETUPDLG_DragMove(TSetupDialog& dialog, int32_t screenX, int32_t screenY, int32_t* dx,
                       int32_t* dy);
// Mouse button released: the drag ends.
void SETUPDLG_DragEnd(TSetupDialog& dialog);
