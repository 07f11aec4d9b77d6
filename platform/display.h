// Display layer standing in for DirectDraw: devices (SDL displays) and their
// modes, cooperative level and display mode, primary surface, off-screen
// surfaces and flip chains in the display's pixel format (8, 15, 16, 24, 32
// bits), lock/unlock, colour fill, stretching blits clipped to the window,
// flips, restore, a device context for text and rectangles, and release.
// Every call returns a DirectDraw result code (the DD_ values below).
//
// Surfaces are plain memory owned by the demo thread. The primary surface is the
// "screen": once a frame is complete the demo thread publishes it to a one-slot
// mailbox and the main thread copies the newest image into the window. Headless,
// tests read that image back (platform/display_test_hooks.h, which also
// injects failures and lost surfaces). The window shows the screen through
// SDL's renderer, scaled to the window or the monitor with its shape kept.
// Depends on: platform/window.h, SDL2 (main-thread side), SDL2_ttf (text).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Result codes of the display calls: the DirectDraw values.
enum : int32_t {
  DD_OK = 0,
  DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u),
  DDERR_GENERIC = static_cast<int32_t>(0x80004005u),
  DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u),
  DDERR_INVALIDCAPS = static_cast<int32_t>(0x88760064u),
  DDERR_INVALIDCLIPLIST = static_cast<int32_t>(0x8876006Eu),
  DDERR_INVALIDOBJECT = static_cast<int32_t>(0x88760082u),
  DDERR_INVALIDPIXELFORMAT = static_cast<int32_t>(0x88760091u),
  DDERR_INVALIDRECT = static_cast<int32_t>(0x88760096u),
  DDERR_NOALPHAHW = static_cast<int32_t>(0x887600B4u),
  DDERR_NOCLIPLIST = static_cast<int32_t>(0x887600CDu),
  DDERR_NOMIRRORHW = static_cast<int32_t>(0x887600FAu),
  DDERR_NORASTEROPHW = static_cast<int32_t>(0x88760118u),
  DDERR_NOROTATIONHW = static_cast<int32_t>(0x88760122u),
  DDERR_NOSTRETCHHW = static_cast<int32_t>(0x88760136u),
  DDERR_NOZBUFFERHW = static_cast<int32_t>(0x88760154u),
  DDERR_SURFACEBUSY = static_cast<int32_t>(0x887601AEu),
  DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u),
  DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu),
  DDERR_NOBLTHW = static_cast<int32_t>(0x8876023Fu),
  DDERR_NODDROPSHW = static_cast<int32_t>(0x88760240u),
  DDERR_INVALIDSURFACETYPE = static_cast<int32_t>(0x88760250u),
};

struct DD_Object;   // a DirectDraw object (reference counted)
struct DD_Surface;  // a surface
struct DD_Clipper;  // a clipper bound to the main window
struct DD_DC;       // a device context on a surface

// A 16-byte device identifier (a GUID).
struct DD_Guid {
  uint8_t bytes[16];
};

// Rectangle in screen coordinates (right and bottom exclusive).
struct DD_Rect {
  int32_t left, top, right, bottom;
};

// What Lock gives, and what the mode enumeration reports (surface null there).
// A 15-bit surface locks as 16 bits with the red mask 0x7C00; the mode list
// reports it as 15.
struct DD_SurfaceDesc {
  uint32_t width, height;
  int32_t pitch;           // bytes from one row to the next
  uint32_t rgbBitCount;    // 8, 15 (modes only), 16, 24, 32
  uint32_t redMask, greenMask, blueMask;
  void* surface;           // first pixel while locked
};

// Kinds of surface CreateSurface makes.
enum DD_SurfaceKind : uint32_t {
  DD_KIND_PRIMARY = 1,     // the screen
  DD_KIND_OFFSCREEN = 2,   // plain surface of a given size
  DD_KIND_FLIPCHAIN = 3,   // the screen with one attached back buffer
};

// Parameters of CreateSurface.
struct DD_SurfaceRequest {
  uint32_t kind;
  uint32_t width, height;  // off-screen only
};

// Enumeration flag for secondary and non-display devices (as DirectDraw's 7).
constexpr uint32_t DD_ENUM_ALL_DEVICES = 7;
// Value of a colour that is not drawn (no pen, no fill) in DD_DCRectangle.
constexpr int32_t DD_NO_COLOUR = -1;

// Device callback: identifier (null for the primary display device), description,
// driver name, context. Returns true to go on.
using DD_DeviceCallback = bool (*)(const DD_Guid* guid, const char* description, const char* name,
                                   void* context);
// Mode callback: one mode, context. Returns true to go on.
using DD_ModeCallback = bool (*)(const DD_SurfaceDesc* mode, void* context);

// The layer's operations, as the test hooks name them (failures can be forced).
enum class DD_Op {
  EnumerateDevices, DirectDrawCreate, QueryInterface, SetCooperativeLevel, SetDisplayMode, CreateSurface,
  GetAttachedSurface, CreateClipper, Lock, Unlock, Restore, Blt, Flip, GetDC, ReleaseDC, Count
};
// A display as the layer sees it: name, desktop size and depth, resolutions.
struct DD_FakeDisplay {
  std::string name;
  uint32_t desktopWidth, desktopHeight, desktopBpp;
  std::vector<std::pair<uint32_t, uint32_t>> resolutions;
};

// ---- Objects ---------------------------------------------------------------
// Lists the display devices, synchronously, in order.
int32_t DD_EnumerateDevices(DD_DeviceCallback callback, void* context, uint32_t flags);
// Creates an object for a device (null or an all-zero identifier: the default device).
int32_t DD_DirectDrawCreate(const DD_Guid* guid, DD_Object** out);
// The object's newer interface: the same object with one more reference.
int32_t DD_QueryInterface(DD_Object* object, DD_Object** out);
// Drops one reference; the last one frees every surface and clipper made by the
// object and gives back the display mode.
void DD_ReleaseObject(DD_Object* object);
// Lists the device's modes: each resolution of the display in 8, 15, 16, 24 and 32 bits.
int32_t DD_EnumDisplayModes(DD_Object* object, DD_ModeCallback callback, void* context);
// Normal level (windowed) or exclusive full screen over the main window.
int32_t DD_SetCooperativeLevel(DD_Object* object, bool exclusiveFullScreen);
// Sets the full-screen display mode. When the system cannot set that size the
// layer uses a full-screen window of the desktop size (see DD_ModeIsEmulated).
int32_t DD_SetDisplayMode(DD_Object* object, uint32_t width, uint32_t height, uint32_t bpp);
// True when the last DD_SetDisplayMode fell back to a full-screen window.
bool DD_ModeIsEmulated(DD_Object* object);
// Creates a surface in the display's pixel format.
int32_t DD_CreateSurface(DD_Object* object, const DD_SurfaceRequest& request, DD_Surface** out);
// The back buffer attached to a flip chain.
int32_t DD_GetAttachedSurface(DD_Surface* primary, DD_Surface** out);
// Releases a surface (a flip chain's back buffer goes with its primary).
void DD_ReleaseSurface(DD_Surface* surface);
// Creates a clipper (windowed display).
int32_t DD_CreateClipper(DD_Object* object, DD_Clipper** out);
// Binds the clipper to the main window's client area.
int32_t DD_ClipperSetWindow(DD_Clipper* clipper);
// Attaches a clipper to a surface: blits onto it stay inside the window.
int32_t DD_SetClipper(DD_Surface* surface, DD_Clipper* clipper);
// Releases a clipper (null and released ones are ignored).
void DD_ReleaseClipper(DD_Clipper* clipper);

// ---- Surfaces --------------------------------------------------------------
// Describes a surface as DD_Lock would, without locking it.
int32_t DD_GetSurfaceDesc(DD_Surface* surface, DD_SurfaceDesc* desc);
// Locks the whole surface and describes it. `overwritten` (surface
// coordinates; null: none) is an area the caller writes whole before reading
// any of it: what it held before need not be kept there.
int32_t DD_Lock(DD_Surface* surface, DD_SurfaceDesc* desc, const DD_Rect* overwritten = nullptr);
// Ends a lock; DDERR_SURFACELOST when the surface was lost meanwhile.
int32_t DD_Unlock(DD_Surface* surface);
// Makes a lost surface usable again (its contents are kept).
int32_t DD_Restore(DD_Surface* surface);
// Fills the whole surface with a colour value in its own pixel format.
int32_t DD_BltColorFill(DD_Surface* surface, uint32_t colour);
// Copies the whole source onto a rectangle of the destination (null: all of it),
// stretching it; clipped to the destination and to the window when a clipper is set.
int32_t DD_Blt(DD_Surface* destination, const DD_Rect* rectangle, DD_Surface* source);
// Fills `area` of the destination (null: all of it) black and copies the
// whole source onto the largest rectangle of the source's shape centred in
// it, stretching it; clipped like DD_Blt. The scaled presentation uses it.
int32_t DD_BltFitted(DD_Surface* destination, const DD_Rect* area, DD_Surface* source);
// The rectangle DD_BltFitted copies a width × height source onto in `area`.
DD_Rect DD_FittedRect(const DD_Rect& area, uint32_t width, uint32_t height);
// Swaps the buffers of a flip chain.
int32_t DD_Flip(DD_Surface* primary, bool wait);

// ---- Device context ---------------------------------------------------------
// A device context on a surface; coordinates are screen coordinates.
int32_t DD_GetDC(DD_Surface* surface, DD_DC** out);
// Gives the device context back (it is freed whatever the result).
int32_t DD_ReleaseDC(DD_Surface* surface, DD_DC* dc);
// Text colour as a Windows COLORREF (0x00BBGGRR); the background stays transparent.
void DD_DCSetTextColor(DD_DC* dc, uint32_t colorref);
// Draws text with its top-left corner at (x, y) in the default font.
void DD_DCTextOut(DD_DC* dc, int32_t x, int32_t y, const char* text);
// Rectangle from (left, top) to (right, bottom) exclusive: a one-pixel outline in
// `pen` and the inside filled with `fill` (COLORREFs; DD_NO_COLOUR for none).
void DD_DCRectangle(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t pen,
                    int32_t fill);
// Fills a rectangle (no outline) with a COLORREF.
void DD_DCFillRect(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colorref);

// ---- Presentation -----------------------------------------------------------
// Publishes the primary surface (the screen) to the window: the newest frame
// wins; the main thread copies it into the window, unless nobody can see the
// window (headless). When the window's part is most of the primary surface it
// is handed over without a copy: the surface's memory is shared until the
// surface is drawn again. Called once per frame.
void DD_PublishScreen(DD_Surface* primary);
// Receives each published screen instead of the window: the primary surface's
// pixels (rows of `pitch` bytes in its format of `bpp` bits), valid during the call.
using DD_PresentHook = void (*)(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t pitch,
                                uint32_t bpp);
// Sends every published screen to `hook` on the publishing thread (null gives
// the screens back to the window). The capture program takes its frames here.
void DD_SetPresentHook(DD_PresentHook hook);
// How the window shows the screen: with `fill`, scaled to the window's client
// area, shape kept; else at its own size in the middle (smaller only where the
// window is smaller). Full screen, the screen (a display mode of its own) is
// always scaled onto the monitor, shape kept. `smooth` filters the scaled
// picture linearly; without it the pixels stay sharp (nearest, by the largest
// whole factor that fits). The display set-up calls this.
void DD_SetScreenLook(bool fill, bool smooth);
// Reads the system's displays (the desktop's size and depth) and offers each
// the desktop's size and the usual smaller sizes that fit; main thread, before
// the display set-up (the mode selection calls it).
void DD_SnapshotDisplays();

