// The setup dialog's logic: tables, preselection, flags and results.
#include "setup/dialog_logic.h"

#include <cstdio>
#include <cstring>

// Builds the driver and mode tables, tracks the choices made in the dialog and turns them into
// results. The caller owns the TSetupDialog and TSetupResults that the functions share. Drivers
// and their modes are added first; SETUPDLG_Init then stores the request, preselects a mode and
// hands the state to the front end's run. The selection, click and drag functions change that
// state, which reaches the results only when run returns true.
const char* const SETUP_WrongDriverText = "Tavolen ERROR: Wrong driver initialization!";
const char* const SETUP_PriorityNames[SETUP_PRIORITY_COUNT] = {"LOWEST",  "LOW",     "NORMAL",
                                                                "HIGH",    "HIGHEST", "CRITICAL"};
const int32_t SETUP_Qualities[SETUP_QUALITY_COUNT] = {44100, 22050, 11000};

namespace {

// The driver that SETUP_AddResolution fills, or null when there is none.
TSetupDriver* LastDriver(TSetupDialog& dialog) {
  // The index is -1 before the first driver and SETUP_MAX_DRIVERS after a dropped one, so both
  // ends need the test.
  if (dialog.lastDriver < 0 || dialog.lastDriver >= SETUP_MAX_DRIVERS) return nullptr;
  return &dialog.drivers[dialog.lastDriver];
}

// Selects the first mode of the selected driver equal to the requested one,
// else mode 0, and copies its size and depth.
void Preselect(TSetupDialog& dialog) {
  const TSetupDriver& drv = dialog.drivers[dialog.driver];
  dialog.resolution = 0;
  for (int32_t i = 0; i < drv.count; ++i) {
    // With duplicate modes the first one wins.
    if (drv.widths[i] == dialog.requestedWidth && drv.heights[i] == dialog.requestedHeight &&
        drv.depths[i] == dialog.requestedDepth) {
      dialog.resolution = i;
      break;
    }
  }
  SETUPDLG_SelectResolution(dialog, dialog.resolution);
}

// Copies the dialog's choices to what the getters report.
void Accept(const TSetupDialog& dialog, TSetupResults& results) {
  results.driver = dialog.driver;
  results.width = dialog.width;
  results.height = dialog.height;
  results.depth = dialog.depth;
  for (int i = 0; i < 4; ++i) results.switches[i] = dialog.switches[i];
  results.soundFlags = dialog.soundFlags;
  results.soundQuality = dialog.soundQuality;
  results.priority = dialog.priority;
}

}  // namespace

void SETUPDLG_AddDriver(TSetupDialog& dialog, const char* description) {
  // The index may go one past the table: a 17th driver moves it from 15 to 16, so the modes that
  // follow are dropped too instead of landing on driver 15.
  if (dialog.lastDriver < SETUP_MAX_DRIVERS) ++dialog.lastDriver;
  TSetupDriver* drv = LastDriver(dialog);
  if (!drv) return;
  drv->count = 0;
  std::snprintf(drv->description, sizeof drv->description, "%s", description);
}

void SETUPDLG_AddResolution(TSetupDialog& dialog, int32_t width, int32_t height, int32_t depth) {
  TSetupDriver* drv = LastDriver(dialog);
  if (!drv || drv->count >= SETUP_MAX_RESOLUTIONS) return;
  // Only the low byte counts, so 288 becomes 32; the text is made from the same byte and agrees
  // with the stored depth.
  const uint8_t bpp = static_cast<uint8_t>(depth & 0xFF);
  std::snprintf(drv->texts[drv->count], SETUP_TEXT_SIZE, "%dx%dx%d", width, height, bpp);
  drv->widths[drv->count] = width;
  drv->heights[drv->count] = height;
  drv->depths[drv->count] = bpp;
  ++drv->count;
}

int32_t SETUPDLG_DriverCount(const TSetupDialog& dialog) {
  // After a dropped driver lastDriver is 16, and 17 would overrun the table.
  if (dialog.lastDriver + 1 > SETUP_MAX_DRIVERS) return SETUP_MAX_DRIVERS;
  return dialog.lastDriver + 1;
}

bool SETUPDLG_Init(TSetupDialog& dialog, TSetupResults& results, const TSetupFrontend& frontend,
                   int32_t driver, int32_t width, int32_t height, int32_t depth,
                   int32_t fullScreen, int32_t looped, int32_t sound, int32_t mmx) {
  // The switches arrive as bytes; the getters report them until RUN.
  const int32_t args[4] = {fullScreen, looped, sound, mmx};
  for (int i = 0; i < 4; ++i) {
    results.switches[i] = static_cast<uint8_t>(args[i]) != 0;
    dialog.switches[i] = results.switches[i];
  }
  // On failure the switches are already in the results, and close is not called.
  if (!frontend.open()) return false;
  // With an empty list even driver 0 is reported; it remains a valid index into the fixed array.
  if (driver < 0 || driver >= SETUPDLG_DriverCount(dialog)) {
    frontend.messageBox(SETUP_WrongDriverText);
    driver = 0;
  }
  dialog.requestedWidth = width;
  dialog.requestedHeight = height;
  // Cut to a byte as in SETUPDLG_AddResolution, or the comparison in Preselect could miss.
  dialog.requestedDepth = static_cast<uint8_t>(depth);
  dialog.driver = driver;
  Preselect(dialog);
  dialog.priority = SETUP_START_PRIORITY;
  const bool accepted = frontend.run(dialog);
  if (accepted) Accept(dialog, results);
  frontend.close();
  return accepted;
}

void SETUPDLG_StartUp(TSetupDialog& dialog) {
  dialog.dragging = false;
  // Taken from the value handed in, so this must run before clicks can change the switch.
  dialog.mmxEnabled = dialog.switches[SWITCH_MMX];
  dialog.stereo = true;
  dialog.threeD = true;
  dialog.qualityIndex = 0;
  dialog.priority = SETUP_START_PRIORITY;
  const int32_t count = SETUPDLG_DriverCount(dialog);
  if (count == 0) return;
  if (dialog.driver < 0 || dialog.driver >= count) dialog.driver = 0;
  if (dialog.resolution < 0 || dialog.resolution >= dialog.drivers[dialog.driver].count) {
    SETUPDLG_SelectResolution(dialog, 0);
  }
}

void SETUPDLG_SelectDriver(TSetupDialog& dialog, int32_t index) {
  if (index < 0 || index >= SETUPDLG_DriverCount(dialog)) return;
  dialog.driver = index;
  // A mode picked by hand is not kept when the driver changes.
  Preselect(dialog);
}

void SETUPDLG_SelectResolution(TSetupDialog& dialog, int32_t index) {
  // The limit is the table size, not the driver's count, so Preselect can use index 0 for a driver
  // without modes.
  if (index < 0 || index >= SETUP_MAX_RESOLUTIONS) return;
  const TSetupDriver& drv = dialog.drivers[dialog.driver];
  dialog.resolution = index;
  dialog.width = drv.widths[index];
  dialog.height = drv.heights[index];
  dialog.depth = drv.depths[index];
}

void SETUPDLG_SelectPriority(TSetupDialog& dialog, int32_t index) {
  if (index >= 0 && index < SETUP_PRIORITY_COUNT) dialog.priority = index;
}

void SETUPDLG_SetSwitch(TSetupDialog& dialog, TSetupSwitch which, bool on) {
  if (which == SWITCH_MMX && !dialog.mmxEnabled) return;
  dialog.switches[which] = on;
}

void SETUPDLG_SetStereo(TSetupDialog& dialog, bool on) {
  dialog.stereo = on;
  // This adds rather than setting a bit, so a repeated call with the same state shifts the flags
  // again. From 4, off gives 6 and on gives 4.
  dialog.soundFlags += on ? -2 : 2;
}

void SETUPDLG_SetThreeD(TSetupDialog& dialog, bool on) {
  dialog.threeD = on;
  dialog.soundFlags += on ? 4 : -4;
}

void SETUPDLG_SelectQuality(TSetupDialog& dialog, int32_t index) {
  if (index < 0 || index >= SETUP_QUALITY_COUNT) return;
  dialog.qualityIndex = index;
  dialog.soundQuality = SETUP_Qualities[index];
}

void SETUPDLG_DragStart(TSetupDialog& dialog, int32_t screenX, int32_t screenY) {
  // A second press during a drag keeps the current anchor.
  if (dialog.dragging) return;
  dialog.anchorX = screenX;
  dialog.anchorY = screenY;
  dialog.dragging = true;
}

bool SETUPDLG_DragMove(TSetupDialog& dialog, int32_t screenX, int32_t screenY, int32_t* dx,
                       int32_t* dy) {
  if (!dialog.dragging) return false;
  *dx = screenX - dialog.anchorX;
  *dy = screenY - dialog.anchorY;
  // Moving the anchor makes each offset a step since the last call: a press at 100, then moves to
  // 110 and 115, give 10 and 5.
  dialog.anchorX = screenX;
  dialog.anchorY = screenY;
  return true;
}

void SETUPDLG_DragEnd(TSetupDialog& dialog) { dialog.dragging = false; }
