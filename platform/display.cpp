// Display layer: devices (SDL displays) and their modes, objects, cooperative
// level and display mode, surface creation and release, and clippers.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"
#include "platform/sys.h"
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr uint32_t kMaxSurfaceSide = 16384;
constexpr uint32_t kDepths[] = {8, 15, 16, 24, 32};
// The low 16 bits carry the device index, so the third display's tag is 0x7A560002.
constexpr uint32_t kGuidTag = 0x7A560000u;  // first 32 bits of a secondary device's identifier
// Sizes offered besides the desktop's own wherever they fit: a chosen mode is
// a screen of that size scaled onto the monitor, so each works on any display.
constexpr std::pair<uint32_t, uint32_t> kUsualSizes[] = {{640, 480},   {800, 600},   {1024, 768},
                                                         {1280, 720},  {1280, 1024}, {1920, 1080}};

// ---- Displays ----------------------------------------------------------------

std::mutex displayMutex;
// Two locks share this struct: displayMutex guards both display lists, clipperMutex guards
// liveClippers.
struct State {
  std::vector<DD_FakeDisplay> systemDisplays, fakeDisplays;
  std::set<DD_Clipper*> liveClippers;
};
State g;

// Goes by storage size first, so a format with 24 colour bits kept in 4 bytes counts as 32. Only
// two-byte formats need the bit count, to tell 15 from 16.
uint32_t DepthOf(uint32_t sdlFormat) {
  uint32_t bytes = SDL_BYTESPERPIXEL(sdlFormat);
  if (bytes >= 4) return 32;
  if (bytes == 3) return 24;
  if (bytes == 2) return SDL_BITSPERPIXEL(sdlFormat) == 15 ? 15 : 16;
  return 8;
}

// The desktop's size and the usual sizes that fit it, smallest first.
std::vector<std::pair<uint32_t, uint32_t>> OfferedSizes(uint32_t desktopWidth, uint32_t desktopHeight) {
  // A 1366x768 desktop gets 640x480, 800x600, 1024x768 and 1280x720; 1280x1024 is too tall. The
  // desktop's own size is then added at the end.
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (const auto& size : kUsualSizes)
    if (size.first <= desktopWidth && size.second <= desktopHeight) sizes.push_back(size);
  std::pair<uint32_t, uint32_t> desktop{desktopWidth, desktopHeight};
  // A desktop such as 1024x768 is already among the usual sizes and must not be listed twice.
  if (std::find(sizes.begin(), sizes.end(), desktop) == sizes.end()) sizes.push_back(desktop);
  // Smallest means fewest pixels: 1024x768 (786432) comes before 1280x720 (921600), although it is
  // taller.
  std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
    return uint64_t{a.first} * a.second < uint64_t{b.first} * b.second;
  });
  return sizes;
}

// The displays in use: the fake ones of a test, else the system's, else one in memory.
std::vector<DD_FakeDisplay> Displays() {
  // Returns a copy, so callers can walk the list after the lock is gone while another thread
  // replaces it. The result is never empty, which DisplayOf relies on.
  std::lock_guard lock(displayMutex);
  if (!g.fakeDisplays.empty()) return g.fakeDisplays;
  if (!g.systemDisplays.empty()) return g.systemDisplays;
  return {DD_FakeDisplay{"Memory display", 1024, 768, 32, OfferedSizes(1024, 768)}};
}

// An object keeps only its device index, and the list may have shrunk since it was created; an
// index past the end then means the first display.
DD_FakeDisplay DisplayOf(uint32_t device) {
  std::vector<DD_FakeDisplay> all = Displays();
  return device < all.size() ? all[device] : all[0];
}

// ---- Clippers and objects alive --------------------------------------------------

std::mutex clipperMutex;
std::atomic<int> liveObjects{0};

// The object's clippers are gathered under the lock and released after it. DD_ReleaseClipper takes
// the same non-recursive mutex and erases from the set, so calling it inside the loop would
// deadlock.
void FreeObjectResources(DD_Object* object) {
  std::vector<DD_Clipper*> clippers;
  {
    std::lock_guard lock(clipperMutex);
    for (DD_Clipper* clipper : g.liveClippers)
      if (clipper->owner == object) clippers.push_back(clipper);
  }
  for (DD_Surface* surface : DD_SurfacesOf(object)) DD_FreeSurface(surface);
  for (DD_Clipper* clipper : clippers) DD_ReleaseClipper(clipper);
}

// The display's pixel depth: the mode's in exclusive full screen, else the desktop's.
uint32_t DisplayDepth(const DD_Object* object) {
  if (object->exclusive && object->modeSet) return object->modeBpp;
  return DisplayOf(object->device).desktopBpp;
}

// Exclusive level alone is not enough: until DD_SetDisplayMode has run, the size is still the
// desktop's. DisplayDepth makes the same test, so size and depth agree.
void ScreenSize(const DD_Object* object, uint32_t* width, uint32_t* height) {
  if (object->exclusive && object->modeSet) {
    *width = object->modeWidth;
    *height = object->modeHeight;
    return;
  }
  DD_FakeDisplay display = DisplayOf(object->device);
  *width = display.desktopWidth;
  *height = display.desktopHeight;
}

}  // namespace

// ---- Objects ---------------------------------------------------------------------

void DD_SnapshotDisplays() {
  // On any other thread, or without video, the last snapshot simply stays in use.
  if (!SYS_IsMainThread() || !SYS_InitVideo()) return;
  std::vector<DD_FakeDisplay> found;
  int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode desktop;
    // A display that cannot be read is skipped, so device numbers are positions in this list and
    // can differ from SDL's own indexes.
    if (SDL_GetDesktopDisplayMode(i, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) continue;
    const char* name = SDL_GetDisplayName(i);
    auto width = static_cast<uint32_t>(desktop.w), height = static_cast<uint32_t>(desktop.h);
    found.push_back(
        DD_FakeDisplay{name ? name : "Display", width, height, DepthOf(desktop.format), OfferedSizes(width, height)});
  }
  std::lock_guard lock(displayMutex);
  // If nothing was found, the earlier list is kept rather than emptied.
  if (!found.empty()) g.systemDisplays = found;
}

int32_t DD_EnumerateDevices(DD_DeviceCallback callback, void* context, uint32_t) {
  int32_t code;
  if (!callback) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::EnumerateDevices, &code)) return code;
  DD_SnapshotDisplays();
  std::vector<DD_FakeDisplay> all = Displays();
  // The first display is reported with a null identifier, the second with tag 0x7A560001 and the
  // name "display2". Identifier and name live on this stack frame, so a callback must copy what it
  // wants to keep. A false return ends the walk, and the result is still DD_OK.
  for (uint32_t i = 0; i < all.size(); ++i) {
    DD_Guid guid{};
    uint32_t tag = kGuidTag + i;
    std::memcpy(guid.bytes, &tag, sizeof(tag));
    char name[32];
    std::snprintf(name, sizeof(name), i == 0 ? "display" : "display%u", i + 1);
    if (!callback(i == 0 ? nullptr : &guid, all[i].name.c_str(), name, context)) break;
  }
  return DD_OK;
}

int32_t DD_DirectDrawCreate(const DD_Guid* guid, DD_Object** out) {
  int32_t code;
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (DD_Injected(DD_Op::DirectDrawCreate, &code)) return code;
  // A null identifier and one whose first 32 bits are zero both leave the tag 0, which selects the
  // first display.
  uint32_t tag = 0;
  if (guid) std::memcpy(&tag, guid->bytes, sizeof(tag));
  uint32_t device = 0;
  if (tag != 0) {
    // The upper half must match kGuidTag and the lower half must be an index in the current list:
    // with two displays, 0x7A560001 is accepted and 0x7A560002 refused.
    if ((tag & 0xFFFF0000u) != kGuidTag || (tag & 0xFFFF) >= Displays().size()) return DDERR_INVALIDPARAMS;
    device = tag & 0xFFFF;
  }
  *out = new DD_Object;
  (*out)->device = device;
  ++liveObjects;
  return DD_OK;
}

int32_t DD_QueryInterface(DD_Object* object, DD_Object** out) {
  int32_t code;
  if (!object || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (DD_Injected(DD_Op::QueryInterface, &code)) return code;
  // Hands back the same object with one more reference, so each success needs its own
  // DD_ReleaseObject.
  ++object->references;
  *out = object;
  return DD_OK;
}

void DD_ReleaseObject(DD_Object* object) {
  // Only the call that drops the last reference goes on to tear the object down.
  if (!object || --object->references > 0) return;
  // Surfaces and clippers go first, while the object they are looked up by still exists.
  FreeObjectResources(object);
  if (object->exclusive && object->modeSet) DD_RequestFullScreen(false);
  delete object;
  --liveObjects;
}

int32_t DD_EnumDisplayModes(DD_Object* object, DD_ModeCallback callback, void* context) {
  if (!object || !callback) return DDERR_INVALIDPARAMS;
  // Every size is offered at each depth in kDepths, so six sizes make 30 calls. The description is
  // valid only during the call, and a false return stops the listing with DD_OK.
  for (const auto& [width, height] : DisplayOf(object->device).resolutions) {
    for (uint32_t depth : kDepths) {
      DD_SurfaceDesc mode{};
      mode.width = width;
      mode.height = height;
      mode.rgbBitCount = depth;
      if (!callback(&mode, context)) return DD_OK;
    }
  }
  return DD_OK;
}

int32_t DD_SetCooperativeLevel(DD_Object* object, bool exclusiveFullScreen) {
  int32_t code;
  if (!object) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::SetCooperativeLevel, &code)) return code;
  // Only the flag changes here; the window goes full screen in DD_SetDisplayMode, which refuses to
  // run unless this was set first.
  object->exclusive = exclusiveFullScreen;
  return DD_OK;
}

// The monitor keeps its own mode: the window covers it (the desktop's mode)
// and the screen of the chosen size is scaled onto it by the window's side.
int32_t DD_SetDisplayMode(DD_Object* object, uint32_t width, uint32_t height, uint32_t bpp) {
  int32_t code;
  if (!object) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::SetDisplayMode, &code)) return code;
  if (!object->exclusive) return DDERR_INVALIDPARAMS;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return DDERR_INVALIDPARAMS;
  if (std::find(std::begin(kDepths), std::end(kDepths), bpp) == std::end(kDepths)) return DDERR_INVALIDPIXELFORMAT;
  DD_FakeDisplay display = DisplayOf(object->device);
  // On a 1920x1080 desktop, 640x480 is emulated and 1920x1080 is not. Depth plays no part in this.
  object->modeEmulated = width != display.desktopWidth || height != display.desktopHeight;
  object->modeSet = true;
  object->modeWidth = width;
  object->modeHeight = height;
  object->modeBpp = bpp;
  SYS_NoteFullScreenRect(SYS_Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
  DD_RequestFullScreen(true);
  return DD_OK;
}

bool DD_ModeIsEmulated(DD_Object* object) { return object && object->modeEmulated; }

int32_t DD_CreateSurface(DD_Object* object, const DD_SurfaceRequest& request, DD_Surface** out) {
  int32_t code;
  if (!object || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (DD_Injected(DD_Op::CreateSurface, &code)) return code;
  // The depth always comes from the display, never from the request. Width and height of the
  // request count only for off-screen surfaces; the other kinds take the screen's size below.
  uint32_t width = request.width, height = request.height, depth = DisplayDepth(object);
  if (request.kind == DD_KIND_OFFSCREEN) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return DDERR_INVALIDPARAMS;
    *out = DD_NewSurface(object, DD_KIND_OFFSCREEN, width, height, depth);
    return DD_OK;
  }
  if (request.kind != DD_KIND_PRIMARY && request.kind != DD_KIND_FLIPCHAIN) return DDERR_INVALIDCAPS;
  // A flip chain needs exclusive level, whereas a plain primary surface can also be made without
  // it.
  if (request.kind == DD_KIND_FLIPCHAIN && !object->exclusive) return DDERR_INVALIDCAPS;
  ScreenSize(object, &width, &height);
  DD_Surface* primary = DD_NewSurface(object, request.kind, width, height, depth);
  primary->fullScreen = object->exclusive;
  if (request.kind == DD_KIND_FLIPCHAIN) {
    primary->attached = DD_NewSurface(object, DD_KIND_OFFSCREEN, width, height, depth);
    // The parent link marks the back buffer as owned by its primary; DD_ReleaseSurface checks it
    // and ignores a direct release.
    primary->attached->parent = primary;
  }
  *out = primary;
  return DD_OK;
}

int32_t DD_GetAttachedSurface(DD_Surface* primary, DD_Surface** out) {
  int32_t code;
  if (!DD_IsLive(primary) || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (DD_Injected(DD_Op::GetAttachedSurface, &code)) return code;
  // Only flip chains get an attached surface, so a plain primary or off-screen surface ends here.
  // The pointer given out stays the primary's property.
  if (!primary->attached) return DDERR_INVALIDOBJECT;
  *out = primary->attached;
  return DD_OK;
}

void DD_ReleaseSurface(DD_Surface* surface) {
  if (!DD_IsLive(surface) || surface->parent) return;  // a back buffer goes with its primary
  DD_FreeSurface(surface);
}

int32_t DD_CreateClipper(DD_Object* object, DD_Clipper** out) {
  int32_t code;
  if (!object || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (DD_Injected(DD_Op::CreateClipper, &code)) return code;
  *out = new DD_Clipper;
  (*out)->owner = object;
  std::lock_guard lock(clipperMutex);
  // Registration lets DD_ReleaseClipper recognise the pointer and lets the owner's final release
  // find clippers that are still alive.
  g.liveClippers.insert(*out);
  return DD_OK;
}

int32_t DD_ClipperSetWindow(DD_Clipper* clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  clipper->boundToWindow = true;
  return DD_OK;
}

int32_t DD_SetClipper(DD_Surface* surface, DD_Clipper* clipper) {
  if (!DD_IsLive(surface)) return DDERR_INVALIDPARAMS;
  // The surface only refers to the clipper and does not own it; null is accepted and leaves the
  // surface without one.
  surface->clipper = clipper;
  return DD_OK;
}

void DD_ReleaseClipper(DD_Clipper* clipper) {
  {
    std::lock_guard lock(clipperMutex);
    // The pointer is looked up before it is dereferenced, so null or an already released clipper
    // does nothing. The lock ends with this block, before the surfaces are dealt with.
    if (!clipper || !g.liveClippers.erase(clipper)) return;
  }
  // Must come before the delete, while the pointer is still valid.
  DD_ForgetClipper(clipper);
  delete clipper;
}

// ---- Test hooks --------------------------------------------------------------------------

void DD_SetFakeDisplays(const std::vector<DD_FakeDisplay>& displays) {
  std::lock_guard lock(displayMutex);
  // The list is copied; an empty one brings back the system's displays.
  g.fakeDisplays = displays;
}

// Counts objects, not references: DD_QueryInterface leaves it unchanged, and it falls only when
// the last reference goes.
int DD_LiveObjectCount() { return liveObjects; }
