// Display set-up and release on the display layer.
#include "video/surfaces.h"
#include "video/select.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/simd.h"
#include "platform/picture_scale.h"
#include "platform/window.h"

#include <cstring>

DD_Object* VIDEO_DirectDraw = nullptr;
DD_Surface* VIDEO_Primary = nullptr;
DD_Surface* VIDEO_BackBuffer = nullptr;
DD_Clipper* VIDEO_Clipper = nullptr;

namespace {

// The window's scalers take the instruction set the program chose.
void ChooseScaleLoops(SIMD_Set set) {
  DD_UseScaleLoops(set == SIMD_AVX2 ? DD_SCALE_AVX2 : set == SIMD_SSE2 ? DD_SCALE_SSE2 : DD_SCALE_PLAIN);
}

const bool scaleLoopsChosen = SIMD_AddChooser(ChooseScaleLoops);

void ReleaseAll() {
  DD_ReleaseSurface(VIDEO_BackBuffer);
  VIDEO_BackBuffer = nullptr;
  DD_ReleaseSurface(VIDEO_Primary);
  VIDEO_Primary = nullptr;
  DD_ReleaseObject(VIDEO_DirectDraw);
  VIDEO_DirectDraw = nullptr;
}

// A failed step: everything made so far goes, and the set-up fails.
bool Unwind() {
  ReleaseAll();
  return false;
}

// Steps 1 and 2: the object for the chosen device and its newer interface.
// The windowed display opens the default device for the primary display device.
bool CreateObject(bool windowed) {
  DD_Guid guid{};
  if (VIDEO_Device >= 0 && static_cast<uint32_t>(VIDEO_Device) < VIDEO_MAX_DEVICES)
    std::memcpy(guid.bytes, VIDEO_Devices[VIDEO_Device].identifier, sizeof(guid.bytes));
  uint32_t first32;
  std::memcpy(&first32, guid.bytes, sizeof(first32));
  DD_Object* first = nullptr;
  VIDEO_LastResult = DD_DirectDrawCreate(windowed && first32 == 0 ? nullptr : &guid, &first);
  if (LOG_VideoError("DirectDrawCreate")) return false;
  VIDEO_LastResult = DD_QueryInterface(first, &VIDEO_DirectDraw);
  DD_ReleaseObject(first);
  return !LOG_VideoError("DirectDrawCreate");
}

bool CreateOffscreenBackBuffer(uint32_t width, uint32_t height) {
  VIDEO_LastResult =
      DD_CreateSurface(VIDEO_DirectDraw, DD_SurfaceRequest{DD_KIND_OFFSCREEN, width, height}, &VIDEO_BackBuffer);
  return !LOG_VideoError("CreateSurface BackBuffer") || Unwind();
}

// Step 8 of the windowed set-up: client area of exactly the screen size at (0, 0).
void FitWindowToScreen() {
  SYS_Rect window, client;
  SYS_GetWindowRect(&window);
  SYS_GetClientRect(&client);
  int32_t extraWidth = (window.right - window.left) - client.right;
  int32_t extraHeight = (window.bottom - window.top) - client.bottom;
  SYS_SetWindowPos(0, 0, static_cast<int32_t>(VIDEO_ScreenWidth) + extraWidth,
                   static_cast<int32_t>(VIDEO_ScreenHeight) + extraHeight);
}

bool OpenWindowed() {
  if (!CreateObject(true)) return false;
  VIDEO_LastResult = DD_SetCooperativeLevel(VIDEO_DirectDraw, false);
  if (LOG_VideoError("SetCooperativeLevel")) return Unwind();
  VIDEO_LastResult = DD_CreateSurface(VIDEO_DirectDraw, DD_SurfaceRequest{DD_KIND_PRIMARY, 0, 0}, &VIDEO_Primary);
  if (LOG_VideoError("CreateSurface Primary")) return Unwind();
  const TConfig& cfg = GBL_Config;
  uint32_t width = cfg.FixedScaled ? VIDEO_FrameWidth : VIDEO_ScreenWidth;
  uint32_t height = cfg.FixedScaled ? VIDEO_FrameHeight : VIDEO_ScreenHeight;
  if (!CreateOffscreenBackBuffer(width, height)) return false;
  VIDEO_LastResult = DD_CreateClipper(VIDEO_DirectDraw, &VIDEO_Clipper);
  if (LOG_VideoError("CreateClipper")) return Unwind();
  DD_ClipperSetWindow(VIDEO_Clipper);
  DD_SetClipper(VIDEO_Primary, VIDEO_Clipper);
  FitWindowToScreen();
  VIDEO_EraseBackground = true;
  VIDEO_LastResult = DD_BltColorFill(VIDEO_BackBuffer, 0);
  return true;
}

bool OpenFullScreen() {
  if (!CreateObject(false)) return false;
  VIDEO_LastResult = DD_SetCooperativeLevel(VIDEO_DirectDraw, true);
  if (LOG_VideoError("SetCooperativeLevel")) return Unwind();
  VIDEO_LastResult = DD_SetDisplayMode(VIDEO_DirectDraw, VIDEO_ScreenWidth, VIDEO_ScreenHeight, VIDEO_Bpp);
  if (LOG_VideoError("SetDisplayMode")) return Unwind();
  if (DD_ModeIsEmulated(VIDEO_DirectDraw))
    LOG_Message("Display mode %ux%u: a screen of that size scaled onto the monitor in its own mode",
                VIDEO_ScreenWidth, VIDEO_ScreenHeight);
  bool scaled = GBL_Config.FixedScaled != 0;
  uint32_t kind = scaled ? DD_KIND_PRIMARY : DD_KIND_FLIPCHAIN;
  VIDEO_LastResult = DD_CreateSurface(VIDEO_DirectDraw, DD_SurfaceRequest{kind, 0, 0}, &VIDEO_Primary);
  if (LOG_VideoError("CreateSurface Primary")) return Unwind();
  if (scaled) {
    if (!CreateOffscreenBackBuffer(VIDEO_FrameWidth, VIDEO_FrameHeight)) return false;
  } else {
    VIDEO_LastResult = DD_GetAttachedSurface(VIDEO_Primary, &VIDEO_BackBuffer);
    if (LOG_VideoError("Getting BackBuffer")) return Unwind();
  }
  VIDEO_EraseBackground = false;
  VIDEO_LastResult = DD_BltColorFill(VIDEO_BackBuffer, 0);
  if (!scaled) {
    for (int i = 0; i < 2; ++i) {
      VIDEO_LastResult = DD_Flip(VIDEO_Primary, true);
      VIDEO_LastResult = DD_BltColorFill(VIDEO_BackBuffer, 0);
    }
  }
  return true;
}

}  // namespace

// The window shows the screen scaled when the frame is (FixedScaled), with
// the filter the "Bilinear Filter" box chose (the Looped setting).
bool VIDEO_Open() {
  DD_SetScreenLook(GBL_Config.FixedScaled != 0, GBL_Config.Looped != 0);
  return VIDEO_Windowed ? OpenWindowed() : OpenFullScreen();
}

void VIDEO_Close() {
  DD_ReleaseSurface(VIDEO_Primary);
  VIDEO_Primary = nullptr;
  if (VIDEO_Windowed) {
    DD_ReleaseSurface(VIDEO_BackBuffer);
    DD_ReleaseClipper(VIDEO_Clipper);
    VIDEO_Clipper = nullptr;
  }
  VIDEO_BackBuffer = nullptr;  // a full-screen back buffer goes with the primary or the object
  DD_ReleaseObject(VIDEO_DirectDraw);
  VIDEO_DirectDraw = nullptr;
}
