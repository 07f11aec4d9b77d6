// Inside the display layer: the records behind its handles and the helpers
// its files share, from the ground up: surfaces alive and pixel formats
// (display_memory.cpp), surfaces and blits (display_surface.cpp), text
// (display_text.cpp), the screen's hand-over (display_screen.cpp), the
// window's side (display_window.cpp), devices and objects (display.cpp).
// Nothing outside platform/display*.cpp includes this.
// Depends on: platform/display.h, platform/picture_scale.h.
#pragma once
#include "platform/display.h"
#include "platform/picture_scale.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct DD_Object {
  int references = 1;
  uint32_t device = 0;
  bool exclusive = false;
  bool modeSet = false, modeEmulated = false;
  uint32_t modeWidth = 0, modeHeight = 0, modeBpp = 0;
};

struct DD_Clipper {
  DD_Object* owner = nullptr;
  bool boundToWindow = false;
};

// A surface's pixel memory. The published screen may share the primary
// surface's memory (see DD_PublishScreen); a surface never writes memory
// that is shared, it takes other memory first (DD_WritablePixels). Memory a
// surface left that way remembers which surface and which of its writes it
// holds, so that, handed back to that surface later, only what was written
// since needs copying.
struct DD_Pixels : std::vector<uint8_t> {
  using std::vector<uint8_t>::vector;
  const DD_Surface* owner = nullptr;  // the surface whose content it holds (null: none known)
  uint64_t version = 0;               // the last of that surface's writes it holds
};

// The areas of a surface's recent writes, numbered, for the memory above.
struct DD_WriteRecord {
  static constexpr size_t kKept = 32;
  uint64_t version = 0;                         // number of the last write
  uint64_t knownFrom = 1;                       // the first write still listed
  std::vector<std::pair<uint64_t, DD_Rect>> writes;
};

// A Blt onto a screen (a primary surface) not carried out yet: the source's
// memory as it was then, kept from change by being shared, where it goes
// (`target`, drawn inside `clip`) and the box around it that the Blt paints
// black (`box`; the target itself for a plain Blt). The first use of the
// surface's own memory carries it out (DD_Settle); a screen published before
// then whose area is the box shows the source's memory itself, so the copy
// (and the stretching) is never made on this thread.
struct DD_PendingBlt {
  std::shared_ptr<const DD_Pixels> pixels;  // null: none
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;           // the source's size
  DD_Rect target{0, 0, 0, 0}, clip{0, 0, 0, 0}, box{0, 0, 0, 0};
};

struct DD_Surface {
  DD_Object* owner = nullptr;
  uint32_t kind = DD_KIND_OFFSCREEN;
  uint32_t width = 0, height = 0, bpp = 32;
  int32_t pitch = 0;
  std::shared_ptr<DD_Pixels> memory;
  DD_WriteRecord record;
  bool lost = false;
  bool fullScreen = false;          // a primary of an exclusive full-screen display
  DD_Surface* attached = nullptr;   // a flip chain's back buffer
  DD_Surface* parent = nullptr;     // the primary a back buffer belongs to
  DD_Clipper* clipper = nullptr;
  DD_PendingBlt pending;
};

// ---- Surfaces alive, pixel formats, forced failures (display_memory.cpp) ---------
// True while the surface exists.
bool DD_IsLive(DD_Surface* surface);
// Counts the call; true (with the forced code) when a failure is injected.
bool DD_Injected(DD_Op op, int32_t* code);
// Registers a new surface filled with "whatever was there before".
DD_Surface* DD_NewSurface(DD_Object* owner, uint32_t kind, uint32_t width, uint32_t height, uint32_t bpp);
// Releases a surface (and an attached back buffer).
void DD_FreeSurface(DD_Surface* surface);
// The object's surfaces (back buffers of flip chains go with their primaries).
std::vector<DD_Surface*> DD_SurfacesOf(const DD_Object* object);
// Detaches a clipper that is going from every surface.
void DD_ForgetClipper(const DD_Clipper* clipper);
uint32_t DD_BytesPerPixel(uint32_t bpp);
// A COLORREF (0x00BBGGRR) in a surface's pixel format.
uint32_t DD_PackColorref(uint32_t bpp, uint32_t colorref);
// Stores a pixel value of `bpp` bits at `at`.
void DD_StorePixel(uint8_t* at, uint32_t bpp, uint32_t value);
// A pixel of a surface as 0x00RRGGBB (the 8-bit palette is 3-3-2).
uint32_t DD_LoadRgb(const uint8_t* at, uint32_t bpp);

// ---- Surfaces and what draws on them (display_surface.cpp) ----------------------
DD_Rect DD_Intersect(DD_Rect a, const DD_Rect& b);
bool DD_Same(const DD_Rect& a, const DD_Rect& b);
// Scales the whole of `from` onto `place` of a picture of 32-bit words
// (`pixels`, rows `pitch` words apart), writing only inside `visible` (a
// part of `place` the picture's memory holds).
void DD_ScaleOnto(const DD_ConstPicture& from, uint32_t* pixels, int32_t pitch, const DD_Rect& place,
                  const DD_Rect& visible, bool smooth);
// The client area of the main window in screen coordinates.
DD_Rect DD_WindowClientOnScreen();
// The surface's memory, ready for a write of the area `written` (null: the
// whole surface) that covers the rectangle `overwritten` (null: nothing) whole.
uint8_t* DD_WritablePixels(DD_Surface* surface, const DD_Rect* written, const DD_Rect* overwritten);
// Carries out the surface's pending Blt, if any.
void DD_Settle(DD_Surface* surface);
// Fills a rectangle (clipped to the surface) with a value in its format.
void DD_FillRect(DD_Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value);
// Memory of `size` bytes whose contents do not matter: the spare one when it fits.
std::shared_ptr<DD_Pixels> DD_FreshPixels(size_t size);
// Keeps memory the screen let go of for the next DD_FreshPixels.
void DD_KeepSpare(std::shared_ptr<DD_Pixels> pixels);
// True while screens share surface memory (DD_SetScreenSharing).
bool DD_ScreensShared();
// Counters of the test hooks.
extern std::atomic<uint64_t> DD_HandOverByteCount, DD_WindowCopyCount, DD_BltByteCount;

// ---- The screen handed to the window (display_screen.cpp) -----------------------
// The published screen: the window's area of the primary surface, width ×
// height pixels, black outside the rectangle `inside` (area coordinates).
// The pixels there are a block of `blockWidth` × `blockHeight` pixels from
// byte `offset` of `pixels` on, rows `pitch` bytes apart, stretched over
// `inside` when the sizes differ: the primary surface's own memory, shared,
// a pending Blt's source, or a copy of the area made at publishing.
struct DD_Screen {
  std::shared_ptr<const DD_Pixels> pixels;
  size_t offset = 0;
  uint32_t width = 0, height = 0, bpp = 32;
  uint32_t blockWidth = 0, blockHeight = 0;
  int32_t pitch = 0;
  DD_Rect inside{0, 0, 0, 0};
  bool fullScreen = false;
  // Pixel (x, y) of the area, or null where it is black.
  const uint8_t* At(int32_t x, int32_t y) const;
};

// ---- The window's side (display_window.cpp, main thread) -------------------------
// The rectangle of sharp pixels inside `place` for a block of that size: the
// largest whole multiple of the block that fits, centred (`place` itself
// where not even one fits).
DD_Rect DD_SharpPlace(const DD_Rect& place, uint32_t blockWidth, uint32_t blockHeight);
// True while the scaled screen is smooth (DD_SetScreenLook).
bool DD_ScreenLookSmooth();
// Shows the newest published screen in the window (a posted main-thread task).
void DD_PresentOnMainThread(void*);
// Asks the main thread to show the window full screen (on: the desktop's own
// mode, whatever the display mode) or as a window again.
void DD_RequestFullScreen(bool on);
// The newest published screen, for the window's side: runs `use` with the
// mailbox locked; false before the first screen.
bool DD_WithPublishedScreen(void (*use)(const DD_Screen& screen, void* context), void* context);
