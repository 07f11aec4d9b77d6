// Device and mode selection through the display layer and the setup library.
#include "video/select.h"
#include "video/ddraw_result.h"
#include "runtime/library.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/display.h"
#include "platform/sys.h"
#include "setup/setup.h"

#include <cstdio>
#include <cstring>
#include <string>

// Settles the display device, screen size, depth, frame size and window mode, from the settings
// alone or through the setup dialog. VIDEO_Init drives it: once the dialog is known to be usable,
// VIDEO_EnumerateDevices fills the device and mode tables, and VIDEO_SetupMenu hands them to the
// library and reads the choices back. The screen and frame globals are written only at the end of
// VIDEO_Init, so a failed or cancelled run leaves them as they were.
VideoDevice VIDEO_Devices[VIDEO_MAX_DEVICES];
uint32_t VIDEO_DeviceCount = 0;
VideoMode VIDEO_Modes[VIDEO_MAX_DEVICES][VIDEO_MAX_MODES];
uint32_t VIDEO_ModeCount[VIDEO_MAX_DEVICES];

uint32_t VIDEO_ScreenWidth = 0, VIDEO_ScreenHeight = 0;
uint8_t VIDEO_Bpp = 0;
uint32_t VIDEO_FrameWidth = 0, VIDEO_FrameHeight = 0;
int32_t VIDEO_Device = 0;
bool VIDEO_Windowed = true;
bool VIDEO_SetupCancelled = false;

namespace {

struct State {
  std::string setupLibrary = "tavolen";
  // Set by the OnDevice callback and reported once after the enumeration, however many devices
  // were left out.
  bool devicesDropped = false;
};
State g;

// Taking the array by reference ties the size to 256: longer text is cut to 255 characters plus
// the terminator, and null becomes an empty string.
void CopyText(char (&out)[256], const char* text) {
  std::snprintf(out, sizeof(out), "%s", text ? text : "");
}

bool OnDevice(const DD_Guid* guid, const char* description, const char* name, void*) {
  if (VIDEO_DeviceCount >= VIDEO_MAX_DEVICES) {
    g.devicesDropped = true;
    return true;
  }
  VideoDevice& device = VIDEO_Devices[VIDEO_DeviceCount];
  // Cleared first, so a device reported without a guid keeps the all-zero identifier that stands
  // for the primary display.
  std::memset(device.identifier, 0, sizeof(device.identifier));
  if (guid) std::memcpy(device.identifier, guid->bytes, sizeof(device.identifier));
  CopyText(device.driverDescription, description);
  CopyText(device.driverName, name);
  LOG_Message("Device[%2i] %s", static_cast<int>(VIDEO_DeviceCount), device.driverName);
  ++VIDEO_DeviceCount;
  return true;
}

// The context points to the device's row number, which must be below VIDEO_MAX_DEVICES because it
// indexes both tables unchecked.
bool OnMode(const DD_SurfaceDesc* mode, void* context) {
  uint32_t index = *static_cast<uint32_t*>(context);
  uint32_t& count = VIDEO_ModeCount[index];
  if (count >= VIDEO_MAX_MODES) return true;  // counted below; the table is full
  VIDEO_Modes[index][count] = VideoMode{mode->width, mode->height, static_cast<uint8_t>(mode->rgbBitCount & 0xFF)};
  ++count;
  return true;
}

// Counts without storing, so the total can exceed the table: with 70 modes OnMode keeps 64 while
// this reaches 70, and the log can tell.
bool CountMode(const DD_SurfaceDesc*, void* context) {
  ++*static_cast<uint32_t*>(context);
  return true;
}

// Reads one device's modes; false when the object lacks the newer interface.
bool EnumerateModes(uint32_t index) {
  // Reset before anything can fail, so a device that does not open has zero modes and a repeated
  // enumeration does not append to old rows.
  VIDEO_ModeCount[index] = 0;
  DD_Guid guid;
  std::memcpy(guid.bytes, VIDEO_Devices[index].identifier, sizeof(guid.bytes));
  DD_Object* first = nullptr;
  // A device that cannot be opened does not stop the enumeration; it stays in the table without
  // modes.
  if (DD_DirectDrawCreate(&guid, &first) != DD_OK) return true;
  DD_Object* object = nullptr;
  if (DD_QueryInterface(first, &object) != DD_OK) {
    DD_ReleaseObject(first);
    LOG_Error("¿¿Direct X 5+??");
    return false;
  }
  DD_ReleaseObject(first);
  DD_EnumDisplayModes(object, OnMode, &index);
  uint32_t total = 0;
  DD_EnumDisplayModes(object, CountMode, &total);
  if (total > VIDEO_MAX_MODES)
    LOG_Message("Device[%2i] has %u modes; only the first %u are kept", static_cast<int>(index), total,
                VIDEO_MAX_MODES);
  DD_ReleaseObject(object);
  return true;
}

void* LookUp(void* library, const char* name) {
  void* function = nullptr;
  return DLL_GetFunction(library, &function, name) ? function : nullptr;
}

// Hands every device and its offered modes to the dialog.
void TransferDevices(const SETUP_Functions& f) {
  LOG_Message("Transfering info to DLL. DeviceNumber %i.", static_cast<int>(VIDEO_DeviceCount));
  // Devices go over in table order and none is skipped, because the driver number the dialog
  // returns is used as an index into VIDEO_Devices.
  for (uint32_t i = 0; i < VIDEO_DeviceCount; ++i) {
    f.addDriver(VIDEO_Devices[i].driverDescription);
    bool passed = false;
    for (uint32_t m = 0; m < VIDEO_ModeCount[i]; ++m) {
      const VideoMode& mode = VIDEO_Modes[i][m];
      if (!VIDEO_ModeOffered(mode)) continue;
      f.addResolution(static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height), mode.bpp);
      passed = true;
    }
    // A device with no offered mode still gets one entry, 0 × 0, which TakeChoices recognises by
    // its zero width.
    if (!passed) f.addResolution(0, 0, 0);
  }
}

// Takes the user's choices back from the dialog, in the dialog's order.
void TakeChoices(const SETUP_Functions& f, uint32_t* width, uint32_t* height, uint8_t* bpp, int32_t* windowed,
                 int32_t* device) {
  TConfig& cfg = GBL_Config;
  *device = f.getDriver();
  cfg.Sound = f.getSound();
  cfg.Looped = f.getLooped();
  cfg.SoundFlags = f.getSoundFlags();
  cfg.SoundQuality = f.getSoundQuality();
  cfg.MMX = f.getMMX();
  cfg.Priority = f.getPriority();
  *windowed = f.getFullScreen() ? 0 : 1;
  int32_t w = 0, h = 0;
  uint8_t b = 0;
  f.getResolution(&w, &h, &b);
  // The 0 × 0 entry forces a window and leaves the caller's width, height and depth at the values
  // they had before the dialog.
  if (w == 0) {
    *windowed = 1;
    return;
  }
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  *bpp = b;
}

// Step 1 of VIDEO_Init: the setup library must load, else `Menu` goes off
// (and is saved so when `Save` is on), with the places searched logged.
bool LibraryLoads() {
  void* library = SYS_LoadLibrary(g.setupLibrary.c_str());
  if (!library) {
    LOG_Message("Setup library %s not found (searched %s): setup dialog off, using the configured defaults",
                g.setupLibrary.c_str(), SYS_LibrarySearchPlaces(g.setupLibrary.c_str()).c_str());
    return false;
  }
  // This was only a trial load; VIDEO_SetupMenu loads the library again for use.
  SYS_FreeLibrary(library);
  return true;
}

}  // namespace

bool VIDEO_EnumerateDevices() {
  LOG_Begin("Video devices");
  VIDEO_DeviceCount = 0;
  g.devicesDropped = false;
  DD_EnumerateDevices(OnDevice, nullptr, DD_ENUM_ALL_DEVICES);
  if (g.devicesDropped) LOG_Message("More than %u display devices; the rest are left out", VIDEO_MAX_DEVICES);
  LOG_End();
  if (VIDEO_DeviceCount == 0) {
    LOG_Error("Device count=0");
    return false;
  }
  // Modes are read in a second pass, after the device list is complete; the first device without
  // the newer interface ends it.
  for (uint32_t i = 0; i < VIDEO_DeviceCount; ++i)
    if (!EnumerateModes(i)) return false;
  return true;
}

bool VIDEO_ModeOffered(const VideoMode& mode) {
  const TConfig& cfg = GBL_Config;
  if (cfg.Screens[0].width != 0) {
    bool match = false;
    // The list ends at the first zero width or at its full size, and an empty list allows every
    // mode. An entry of 640 × 480 with depth 0 matches 640 × 480 at 16 and at 32 bits.
    for (int n = 0; n < CFG_SCREEN_LIST_SIZE && cfg.Screens[n].width != 0 && !match; ++n) {
      const TScreenEntry& entry = cfg.Screens[n];
      match = static_cast<uint32_t>(entry.width) == mode.width && static_cast<uint32_t>(entry.height) == mode.height &&
              (entry.bpp == mode.bpp || entry.bpp == 0);
    }
    if (!match) return false;
  }
  // One short side is enough to refuse: a fixed frame of 800 × 600 rules out 1024 × 576.
  if (cfg.FixedScreen && (mode.width < static_cast<uint32_t>(cfg.FixedWidth) ||
                          mode.height < static_cast<uint32_t>(cfg.FixedHeight)))
    return false;
  return !(cfg.No8bpp && mode.bpp == 8);
}

// The pointers carry the starting values in and the choices out; they are written only after the
// user accepts.
bool VIDEO_SetupMenu(uint32_t* width, uint32_t* height, uint8_t* bpp, int32_t* windowed, int32_t* device) {
  LOG_Begin("Default Setup Video Mode Menu!");
  void* library = DLL_Load(g.setupLibrary.c_str());
  if (!library) {
    LOG_Error("Video Initializing DLL menu");
    return false;
  }
  SETUP_Functions f{};
  if (!SETUP_LookUpFunctions(library, LookUp, &f)) {
    LOG_Error("Video Initializing, getting functions from DLL");
    return false;
  }
  TransferDevices(f);
  LOG_Message("Calling DLL functions");
  const TConfig& cfg = GBL_Config;
  // The dialog takes a full-screen flag, the opposite of windowed, so the value is inverted here
  // and again in TakeChoices.
  if (!f.init(*device, static_cast<int32_t>(*width), static_cast<int32_t>(*height), *bpp, *windowed ? 0 : 1,
              cfg.Looped, cfg.Sound, cfg.MMX)) {
    LOG_Message("CANCELED Display Mode Selection");
    VIDEO_SetupCancelled = true;
    return false;
  }
  // Must come before DLL_Close, since the getters it calls live in the library.
  TakeChoices(f, width, height, bpp, windowed, device);
  DLL_Close(library);
  LOG_End();
  return true;
}

// Both the trial load and the dialog use this name, so a change must precede VIDEO_Init; null
// restores the default.
void VIDEO_SetSetupLibraryName(const char* baseName) { g.setupLibrary = baseName ? baseName : "tavolen"; }

bool VIDEO_Init() {
  TConfig& cfg = GBL_Config;
  VIDEO_SetupCancelled = false;
  LOG_Begin("Video Init");
  // Without a display the dialog is skipped for this run only: `Menu` stays
  // as it was, so a saved file still shows the dialog on a desktop.
  bool menu = cfg.Menu != 0;
  if (menu && SYS_IsHeadless()) {
    LOG_Message("No display: setup dialog not available, using the configured defaults");
    menu = false;
  }
  // Both assignments belong to the if. Unlike the case without a display, this one changes the
  // setting itself; the display test comes first so that it never gets here.
  if (menu && !LibraryLoads()) cfg.Menu = 0, menu = false;
  if (!menu) DD_SnapshotDisplays();  // the desktop's size for the display set-up (the menu reads it itself)
  uint32_t width = static_cast<uint32_t>(cfg.DefaultWidth), height = static_cast<uint32_t>(cfg.DefaultHeight);
  uint8_t bpp = cfg.DefaultBpp;
  int32_t device = 0, windowed = cfg.FullScreen ? 0 : 1;
  if (menu) {
    if (!VIDEO_EnumerateDevices()) return false;
    if (!VIDEO_SetupMenu(&width, &height, &bpp, &windowed, &device)) return false;
    LOG_Message("Setup accepted! (Width %i Height %i Bpp %i Flags (%i)", static_cast<int>(width),
                static_cast<int>(height), bpp, static_cast<int>(windowed));
  }
  VIDEO_ScreenWidth = width;
  VIDEO_ScreenHeight = height;
  // Computed after the dialog, so without FixedScreen the frame follows the chosen mode. With it,
  // a 1024 × 768 screen can hold a 640 × 480 frame.
  VIDEO_FrameWidth = cfg.FixedScreen ? static_cast<uint32_t>(cfg.FixedWidth) : width;
  VIDEO_FrameHeight = cfg.FixedScreen ? static_cast<uint32_t>(cfg.FixedHeight) : height;
  VIDEO_Bpp = bpp;
  VIDEO_Device = device;
  VIDEO_Windowed = (windowed & 1) != 0;
  LOG_End();
  return true;
}
