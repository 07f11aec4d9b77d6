// Display layer: DirectDraw's operations on plain memory surfaces, with the
// screen handed to the main thread through a one-slot mailbox.
#include "platform/display.h"
#include "platform/stream_copy.h"
#include "platform/sys.h"
#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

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
// that is shared, it takes other memory first (WritablePixels). Memory a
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
  // A same-size Blt onto this surface (the screen) not carried out yet: the
  // source's memory as it was then, kept from change by being shared, and
  // where it goes. The first use of this surface's own memory carries it out
  // (Settle); a screen published before then whose area is exactly `target`
  // shows the source's memory itself, so the copy is never made.
  struct PendingBlt {
    std::shared_ptr<const DD_Pixels> pixels;  // null: none
    int32_t pitch = 0;
    DD_Rect target{0, 0, 0, 0}, clip{0, 0, 0, 0};
  } pending;
};

struct DD_DC {
  DD_Surface* surface = nullptr;
  uint32_t textColour = 0;
};

namespace {

constexpr uint32_t kMaxSurfaceSide = 16384;
constexpr uint32_t kDepths[] = {8, 15, 16, 24, 32};
constexpr uint32_t kGuidTag = 0x7A560000u;  // first 32 bits of a secondary device's identifier
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 12;
constexpr uint8_t kFreshSurfaceByte = 0xA5;

// ---- Displays ----------------------------------------------------------------

std::mutex displayMutex;
std::vector<DD_FakeDisplay> systemDisplays, fakeDisplays;

std::vector<DD_FakeDisplay> Displays() {
  std::lock_guard lock(displayMutex);
  if (!fakeDisplays.empty()) return fakeDisplays;
  if (!systemDisplays.empty()) return systemDisplays;
  return {DD_FakeDisplay{"Memory display", 1024, 768, 32, {{1024, 768}, {800, 600}, {640, 480}}}};
}

DD_FakeDisplay DisplayOf(uint32_t device) {
  std::vector<DD_FakeDisplay> all = Displays();
  return device < all.size() ? all[device] : all[0];
}

uint32_t DepthOf(uint32_t sdlFormat) {
  uint32_t bytes = SDL_BYTESPERPIXEL(sdlFormat);
  if (bytes >= 4) return 32;
  if (bytes == 3) return 24;
  if (bytes == 2) return SDL_BITSPERPIXEL(sdlFormat) == 15 ? 15 : 16;
  return 8;
}

// ---- Failure injection -------------------------------------------------------

struct Injection {
  std::atomic<int32_t> code{0};
  std::atomic<int> times{0};
  std::atomic<int> skip{0};
  std::atomic<int> calls{0};
};
Injection injections[static_cast<int>(DD_Op::Count)];

// Counts the call; true (with the forced code) when a failure is injected.
bool Injected(DD_Op op, int32_t* code) {
  Injection& entry = injections[static_cast<int>(op)];
  ++entry.calls;
  if (entry.times.load() <= 0) return false;
  int skipped = entry.skip.load();
  while (skipped > 0)
    if (entry.skip.compare_exchange_weak(skipped, skipped - 1)) return false;
  int left = entry.times.load();
  while (left > 0) {
    if (entry.times.compare_exchange_weak(left, left - 1)) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

// ---- Surface registry ----------------------------------------------------------

std::mutex registryMutex;
std::set<DD_Surface*> liveSurfaces;
std::set<DD_Clipper*> liveClippers;
std::atomic<int> liveObjects{0};

bool IsLive(DD_Surface* surface) {
  std::lock_guard lock(registryMutex);
  return surface && liveSurfaces.count(surface);
}

uint32_t BytesPerPixel(uint32_t bpp) { return bpp == 8 ? 1 : bpp <= 16 ? 2 : bpp == 24 ? 3 : 4; }

DD_Surface* NewSurface(DD_Object* owner, uint32_t kind, uint32_t width, uint32_t height, uint32_t bpp) {
  auto* surface = new DD_Surface;
  surface->owner = owner;
  surface->kind = kind;
  surface->width = width;
  surface->height = height;
  surface->bpp = bpp;
  surface->pitch = static_cast<int32_t>((width * BytesPerPixel(bpp) + 3) & ~3u);
  // Like video memory, a new surface holds whatever was there before.
  surface->memory = std::make_shared<DD_Pixels>(static_cast<size_t>(surface->pitch) * height, kFreshSurfaceByte);
  std::lock_guard lock(registryMutex);
  liveSurfaces.insert(surface);
  return surface;
}

void FreeSurface(DD_Surface* surface) {
  {
    std::lock_guard lock(registryMutex);
    if (!liveSurfaces.erase(surface)) return;
  }
  if (surface->attached) FreeSurface(surface->attached);
  delete surface;
}

void FreeObjectResources(DD_Object* object) {
  std::vector<DD_Surface*> surfaces;
  std::vector<DD_Clipper*> clippers;
  {
    std::lock_guard lock(registryMutex);
    for (DD_Surface* surface : liveSurfaces)
      if (surface->owner == object && !surface->parent) surfaces.push_back(surface);
    for (DD_Clipper* clipper : liveClippers)
      if (clipper->owner == object) clippers.push_back(clipper);
  }
  for (DD_Surface* surface : surfaces) FreeSurface(surface);
  for (DD_Clipper* clipper : clippers) DD_ReleaseClipper(clipper);
}

// The display's pixel depth: the mode's in exclusive full screen, else the desktop's.
uint32_t DisplayDepth(const DD_Object* object) {
  if (object->exclusive && object->modeSet) return object->modeBpp;
  return DisplayOf(object->device).desktopBpp;
}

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

// ---- Pixels ------------------------------------------------------------------

// A colour (r, g, b bytes) in a surface's pixel format.
uint32_t Pack(uint32_t bpp, uint32_t r, uint32_t g, uint32_t b) {
  switch (bpp) {
    case 8: return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    case 15: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 16: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default: return (r << 16) | (g << 8) | b;
  }
}

uint32_t PackColorref(uint32_t bpp, uint32_t colorref) {
  return Pack(bpp, colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

void StorePixel(uint8_t* at, uint32_t bpp, uint32_t value) {
  switch (BytesPerPixel(bpp)) {
    case 1: at[0] = static_cast<uint8_t>(value); break;
    case 2: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 3: at[0] = value & 0xFF; at[1] = (value >> 8) & 0xFF; at[2] = (value >> 16) & 0xFF; break;
    default: std::memcpy(at, &value, 4); break;
  }
}

// A pixel of a surface as 0x00RRGGBB (the 8-bit palette is 3-3-2).
uint32_t LoadRgb(const uint8_t* at, uint32_t bpp) {
  uint32_t r, g, b;
  if (bpp == 8) {
    r = (at[0] >> 5) * 255 / 7; g = ((at[0] >> 2) & 7) * 255 / 7; b = (at[0] & 3) * 255 / 3;
  } else if (bpp == 15 || bpp == 16) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    bool five = bpp == 15;
    r = (v >> (five ? 10 : 11)) & 0x1F; g = (v >> 5) & (five ? 0x1F : 0x3F); b = v & 0x1F;
    r = r * 255 / 31; g = g * 255 / (five ? 31 : 63); b = b * 255 / 31;
  } else {
    b = at[0]; g = at[1]; r = at[2];
  }
  return (r << 16) | (g << 8) | b;
}

// ---- Shared memory ---------------------------------------------------------------

bool screenSharing = true;               // false: the screen is always copied at publishing (reference path)
std::atomic<uint64_t> handOverBytes{0};  // bytes copied to publish screens (test hook)
std::atomic<uint64_t> windowCopies{0};   // screens copied into the window (test hook)
std::atomic<uint64_t> bltBytes{0};       // bytes Blt has copied (test hook)
std::shared_ptr<DD_Pixels> sparePixels;  // memory the screen gave back, for the next copy; demo thread only

DD_Rect Intersect(DD_Rect a, const DD_Rect& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

// A buffer of `size` bytes whose contents do not matter: the spare one when it fits.
std::shared_ptr<DD_Pixels> FreshPixels(size_t size) {
  std::shared_ptr<DD_Pixels> pixels = std::move(sparePixels);
  if (!pixels || pixels->size() != size) pixels = std::make_shared<DD_Pixels>(size);
  return pixels;
}

bool Inside(const DD_Rect& a, const DD_Rect& b) {
  return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

bool Same(const DD_Rect& a, const DD_Rect& b) { return Inside(a, b) && Inside(b, a); }

void Settle(DD_Surface* surface);

DD_Rect WholeOf(const DD_Surface* surface) {
  return DD_Rect{0, 0, static_cast<int32_t>(surface->width), static_cast<int32_t>(surface->height)};
}

// Numbers a write to the surface and lists its area.
void NoteWrite(DD_Surface* surface, const DD_Rect& area) {
  DD_WriteRecord& record = surface->record;
  record.writes.emplace_back(++record.version, area);
  if (record.writes.size() > DD_WriteRecord::kKept) {
    record.writes.erase(record.writes.begin());
    record.knownFrom = record.writes.front().first;
  }
}

// True when `pixels` already holds the surface's content everywhere outside
// `overwritten`: it held the surface's content at some write, and every write
// since lies inside `overwritten`.
bool CurrentOutside(const DD_Pixels& pixels, const DD_Surface* surface, const DD_Rect& overwritten) {
  const DD_WriteRecord& record = surface->record;
  if (pixels.owner != surface || pixels.version + 1 < record.knownFrom) return false;
  for (const auto& [version, area] : record.writes)
    if (version > pixels.version && !Inside(area, overwritten)) return false;
  return true;
}

// Copies `from` into `to` except the rectangle `skip` (surface coordinates).
void CopyAllBut(const DD_Surface* surface, const uint8_t* from, uint8_t* to, size_t bytes, DD_Rect skip) {
  size_t pitch = static_cast<size_t>(surface->pitch), size = BytesPerPixel(surface->bpp);
  if (skip.right <= skip.left || skip.bottom <= skip.top) skip = DD_Rect{0, 0, 0, 0};
  std::memcpy(to, from, static_cast<size_t>(skip.top) * pitch);  // rows above
  for (int32_t y = skip.top; y < skip.bottom; ++y) {
    size_t row = static_cast<size_t>(y) * pitch, left = skip.left * size, right = skip.right * size;
    std::memcpy(to + row, from + row, left);
    std::memcpy(to + row + right, from + row + right, pitch - right);
  }
  size_t below = static_cast<size_t>(skip.bottom) * pitch;
  std::memcpy(to + below, from + below, bytes - below);
  handOverBytes += bytes - static_cast<size_t>(skip.bottom - skip.top) * (skip.right - skip.left) * size;
}

// The surface's memory, ready for a write of the area `written` (null: the
// whole surface) that covers the rectangle `overwritten` (null: nothing) whole.
// Memory the published screen still shows is left to it: the surface takes
// other memory, copied from the shown one everywhere but `overwritten`, or
// nowhere at all when that memory still holds the surface's content there.
uint8_t* WritablePixels(DD_Surface* surface, const DD_Rect* written, const DD_Rect* overwritten) {
  Settle(surface);
  DD_Rect whole = WholeOf(surface);
  if (surface->memory.use_count() > 1) {
    std::shared_ptr<DD_Pixels> own = FreshPixels(surface->memory->size());
    DD_Rect skip = overwritten ? Intersect(*overwritten, whole) : DD_Rect{0, 0, 0, 0};
    if (!overwritten || !CurrentOutside(*own, surface, skip))
      CopyAllBut(surface, surface->memory->data(), own->data(), own->size(), skip);
    surface->memory->owner = surface;  // what it holds, for when it comes back
    surface->memory->version = surface->record.version;
    surface->memory = std::move(own);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);  // the screen has let go of it
  }
  NoteWrite(surface, written ? Intersect(*written, whole) : whole);
  return surface->memory->data();
}

void FillRect(DD_Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<int32_t>(surface->width));
  bottom = std::min(bottom, static_cast<int32_t>(surface->height));
  if (right <= left || bottom <= top) return;
  DD_Rect filled{left, top, right, bottom};
  uint8_t* memory = WritablePixels(surface, &filled, &filled);
  uint32_t size = BytesPerPixel(surface->bpp);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = memory + static_cast<size_t>(y) * surface->pitch;
    for (int32_t x = left; x < right; ++x) StorePixel(row + x * size, surface->bpp, value);
  }
}

// The client area of the main window in screen coordinates.
DD_Rect WindowClientOnScreen() {
  SYS_Rect window, client;
  SYS_GetWindowRect(&window);
  SYS_GetClientRect(&client);
  bool bordered = (window.right - window.left) != client.right;
  int32_t x = window.left + (bordered ? SYS_CLIENT_LEFT : 0);
  int32_t y = window.top + (bordered ? SYS_CLIENT_TOP : 0);
  return DD_Rect{x, y, x + client.right, y + client.bottom};
}

// Copies the pixels of `clip` from a source of the target's size, whose
// memory `from` has rows `sourcePitch` bytes apart, into `memory`, the
// destination's. Onto the screen (a primary surface), which is shown rather
// than read again, the stores go past the caches.
void CopySameScale(const DD_Surface* destination, uint8_t* memory, const DD_Rect& target, const DD_Rect& clip,
                   const uint8_t* from, int32_t sourcePitch) {
  uint32_t size = BytesPerPixel(destination->bpp);
  size_t bytes = static_cast<size_t>(clip.right - clip.left) * size;
  bool screen = destination->kind != DD_KIND_OFFSCREEN;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const uint8_t* sourceRow = from + static_cast<size_t>(y - target.top) * sourcePitch;
    uint8_t* row = memory + static_cast<size_t>(y) * destination->pitch + clip.left * size;
    if (screen) SYS_StreamCopy(row, sourceRow + (clip.left - target.left) * size, bytes, SYS_CpuHasAvx2());
    else std::memcpy(row, sourceRow + (clip.left - target.left) * size, bytes);
  }
  if (screen) SYS_StreamFence();
  bltBytes += bytes * static_cast<size_t>(clip.bottom - clip.top);
}

// Nearest-neighbour copy of the whole source onto `target` of the destination, drawn inside `clip`.
void StretchCopy(DD_Surface* destination, const DD_Rect& target, const DD_Rect& clip, const DD_Surface* source) {
  int64_t targetWidth = target.right - target.left, targetHeight = target.bottom - target.top;
  uint32_t size = BytesPerPixel(destination->bpp);
  bool sameScale = targetWidth == source->width && targetHeight == source->height;
  std::shared_ptr<const DD_Pixels> from = source->memory;  // kept as it is should the target be the source
  uint8_t* memory = WritablePixels(destination, &clip, &clip);  // every pixel of clip is written
  if (sameScale && source != destination) {
    CopySameScale(destination, memory, target, clip, from->data(), source->pitch);
    return;
  }
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    int64_t sy = (y - target.top) * static_cast<int64_t>(source->height) / targetHeight;
    const uint8_t* sourceRow = from->data() + sy * source->pitch;
    uint8_t* row = memory + static_cast<size_t>(y) * destination->pitch;
    for (int32_t x = clip.left; x < clip.right; ++x) {
      int64_t sx = (x - target.left) * static_cast<int64_t>(source->width) / targetWidth;
      std::memmove(row + x * size, sourceRow + sx * size, size);
    }
  }
  bltBytes += static_cast<size_t>(clip.right - clip.left) * (clip.bottom - clip.top) * size;
}

// Carries out the surface's pending Blt, if any.
void Settle(DD_Surface* surface) {
  if (!surface->pending.pixels) return;
  DD_Surface::PendingBlt blt = std::move(surface->pending);
  surface->pending = DD_Surface::PendingBlt{};
  uint8_t* memory = WritablePixels(surface, &blt.clip, &blt.clip);
  CopySameScale(surface, memory, blt.target, blt.clip, blt.pixels->data(), blt.pitch);
}

// A same-size Blt onto the screen is left pending while screens share memory:
// the published screen can then show the source's memory. A pending Blt that
// the new one covers is dropped, any other carried out first.
bool DeferBlt(DD_Surface* destination, const DD_Rect& target, const DD_Rect& clip, DD_Surface* source) {
  bool sameScale = target.right - target.left == static_cast<int64_t>(source->width) &&
                   target.bottom - target.top == static_cast<int64_t>(source->height);
  if (!screenSharing || destination->kind == DD_KIND_OFFSCREEN || source == destination || !sameScale) return false;
  Settle(source);
  if (destination->pending.pixels && !Inside(destination->pending.clip, clip)) Settle(destination);
  destination->pending = DD_Surface::PendingBlt{source->memory, source->pitch, target, clip};
  return true;
}

// ---- Text ----------------------------------------------------------------------

struct ThreadFont {
  TTF_Font* font = nullptr;
  bool tried = false;
  ~ThreadFont() {
    if (font) TTF_CloseFont(font);
  }
};

TTF_Font* Font() {
  static std::once_flag ttfOnce;
  static bool ttfReady = false;
  std::call_once(ttfOnce, [] { ttfReady = TTF_Init() == 0; });
  thread_local ThreadFont threadFont;
  if (!threadFont.tried && ttfReady) {
    threadFont.tried = true;
    threadFont.font = TTF_OpenFont(kFontFile, kFontSize);
  }
  return threadFont.font;
}

// ---- Mailbox -------------------------------------------------------------------

// The published screen: the window's area of the primary surface, width ×
// height pixels, black outside the rectangle `inside` (area coordinates).
// Inside it the pixels are `pixels` from byte `offset` on (the rectangle's
// first pixel), rows `pitch` bytes apart: either the primary surface's own
// memory, shared, or a copy of the area made at publishing.
struct Screen {
  std::shared_ptr<const DD_Pixels> pixels;
  size_t offset = 0;
  uint32_t width = 0, height = 0, bpp = 32;
  int32_t pitch = 0;
  DD_Rect inside{0, 0, 0, 0};
  bool fullScreen = false;
  // Pixel (x, y) of the area, or null where it is black.
  const uint8_t* At(int32_t x, int32_t y) const {
    if (x < inside.left || x >= inside.right || y < inside.top || y >= inside.bottom) return nullptr;
    return pixels->data() + offset + static_cast<size_t>(y - inside.top) * pitch +
           static_cast<size_t>(x - inside.left) * BytesPerPixel(bpp);
  }
};

std::mutex mailboxMutex;
Screen mailbox;
bool mailboxFilled = false;
std::atomic<bool> presentPending{false};

struct FullScreenRequest {
  bool on;
  bool emulated;
  uint32_t width, height;
};
std::mutex fullScreenMutex;
FullScreenRequest fullScreenRequest{false, false, 0, 0};

uint32_t SdlFormatOf(uint32_t bpp) {
  switch (bpp) {
    case 8: return SDL_PIXELFORMAT_INDEX8;
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

void SetPalette332(SDL_Surface* surface) {
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].r = static_cast<Uint8>((i >> 5) * 255 / 7);
    colours[i].g = static_cast<Uint8>(((i >> 2) & 7) * 255 / 7);
    colours[i].b = static_cast<Uint8>((i & 3) * 255 / 3);
    colours[i].a = 255;
  }
  SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
}

// Where the picture goes in the window: as it is when the sizes agree, centred
// when it fits, else scaled to fit with its aspect ratio kept.
SDL_Rect PlaceInWindow(int width, int height, int windowWidth, int windowHeight) {
  if (width <= windowWidth && height <= windowHeight)
    return SDL_Rect{(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
  double scale = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
  int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
  return SDL_Rect{(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

// The screen as an SDL surface of its whole area: its own pixels when they
// cover the area, else a new surface, black, with them blitted in.
SDL_Surface* ScreenSurface(const Screen& screen) {
  int depth = static_cast<int>(BytesPerPixel(screen.bpp) * 8);
  const DD_Rect& in = screen.inside;
  SDL_Surface* inside = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(screen.pixels->data() + screen.offset), in.right - in.left, in.bottom - in.top, depth,
      screen.pitch, SdlFormatOf(screen.bpp));
  if (!inside) return nullptr;
  if (screen.bpp == 8) SetPalette332(inside);
  if (in.left == 0 && in.top == 0 && in.right == static_cast<int32_t>(screen.width) &&
      in.bottom == static_cast<int32_t>(screen.height))
    return inside;
  SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(screen.width), static_cast<int>(screen.height),
                                                      depth, SdlFormatOf(screen.bpp));
  if (whole) {
    if (screen.bpp == 8) SetPalette332(whole);
    SDL_FillRect(whole, nullptr, 0);
    SDL_Rect at{in.left, in.top, in.right - in.left, in.bottom - in.top};
    SDL_BlitSurface(inside, nullptr, whole, &at);
  }
  SDL_FreeSurface(inside);
  return whole;
}

void CopyToWindow(SDL_Window* window, const Screen& screen) {
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target || screen.width == 0 || screen.height == 0 || !screen.pixels) return;
  SDL_Surface* source = ScreenSurface(screen);
  if (!source) return;
  if (target->w == source->w && target->h == source->h) {
    SDL_BlitSurface(source, nullptr, target, nullptr);
  } else {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_Rect place = PlaceInWindow(source->w, source->h, target->w, target->h);
    SDL_Surface* converted = SDL_ConvertSurface(source, target->format, 0);
    if (converted) SDL_BlitScaled(converted, nullptr, target, &place);
    SDL_FreeSurface(converted);
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window);
}

void PresentOnMainThread(void*) {
  presentPending = false;
  auto* window = static_cast<SDL_Window*>(SYS_WindowSdlHandle());
  if (!window) return;
  std::lock_guard lock(mailboxMutex);
  CopyToWindow(window, mailbox);
  ++windowCopies;
}

// Switches the window to full screen: the real mode when the system has it,
// else a full-screen window of the desktop size.
void FullScreenOnMainThread(void*) {
  auto* window = static_cast<SDL_Window*>(SYS_WindowSdlHandle());
  FullScreenRequest request;
  {
    std::lock_guard lock(fullScreenMutex);
    request = fullScreenRequest;
  }
  if (!window) return;
  if (!request.on) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  if (!request.emulated) {
    SDL_DisplayMode wanted{0, static_cast<int>(request.width), static_cast<int>(request.height), 0, nullptr};
    SDL_DisplayMode closest;
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) && SDL_SetWindowDisplayMode(window, &closest) == 0 &&
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0)
      return;
  }
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void RequestFullScreen(const FullScreenRequest& request) {
  {
    std::lock_guard lock(fullScreenMutex);
    fullScreenRequest = request;
  }
  if (SYS_WindowExists()) SYS_PostToMainThread(FullScreenOnMainThread, nullptr);
}

// The part of the primary surface that the window shows, black where it
// leaves the surface. When what lies on the surface is most of the surface
// (full screen; a window filling the display), the screen shares the
// surface's memory: nothing is copied now, and the surface copies only what it
// does not overwrite once it is drawn again (WritablePixels). Otherwise the
// part is copied.
Screen CaptureScreen(DD_Surface* primary) {
  DD_Rect area{0, 0, static_cast<int32_t>(primary->width), static_cast<int32_t>(primary->height)};
  if (!primary->fullScreen) area = WindowClientOnScreen();
  Screen screen;
  screen.width = static_cast<uint32_t>(std::max(0, area.right - area.left));
  screen.height = static_cast<uint32_t>(std::max(0, area.bottom - area.top));
  screen.bpp = primary->bpp;
  screen.fullScreen = primary->fullScreen;
  uint32_t size = BytesPerPixel(primary->bpp);
  DD_Rect whole{0, 0, static_cast<int32_t>(primary->width), static_cast<int32_t>(primary->height)};
  DD_Rect inside = Intersect(area, whole);
  bool some = inside.right > inside.left && inside.bottom > inside.top;
  // A pending Blt of exactly the area: the screen is its source's memory.
  const DD_Surface::PendingBlt& blt = primary->pending;
  if (blt.pixels && some && Same(blt.target, area) && Same(blt.clip, inside)) {
    screen.pixels = blt.pixels;
    screen.pitch = blt.pitch;
    screen.offset = static_cast<size_t>(inside.top - area.top) * blt.pitch +
                    static_cast<size_t>(inside.left - area.left) * size;
    screen.inside = DD_Rect{inside.left - area.left, inside.top - area.top, inside.right - area.left,
                            inside.bottom - area.top};
    return screen;
  }
  Settle(primary);
  uint64_t insidePixels = some ? uint64_t(inside.right - inside.left) * uint64_t(inside.bottom - inside.top) : 0;
  if (screenSharing && some && 2 * insidePixels >= uint64_t{primary->width} * primary->height) {
    screen.pixels = primary->memory;
    screen.pitch = primary->pitch;
    screen.offset = static_cast<size_t>(inside.top) * primary->pitch + static_cast<size_t>(inside.left) * size;
    screen.inside = DD_Rect{inside.left - area.left, inside.top - area.top, inside.right - area.left,
                            inside.bottom - area.top};
    return screen;
  }
  screen.inside = DD_Rect{0, 0, static_cast<int32_t>(screen.width), static_cast<int32_t>(screen.height)};
  screen.pitch = static_cast<int32_t>((screen.width * size + 3) & ~3u);
  size_t bytes = static_cast<size_t>(screen.pitch) * screen.height;
  std::shared_ptr<DD_Pixels> copy = FreshPixels(bytes);
  copy->owner = nullptr;  // a copy of the window's part, no surface's content
  uint8_t* to = copy->data();
  const uint8_t* from = primary->memory->data();
  size_t rowBytes = static_cast<size_t>(screen.width) * size;
  for (int32_t y = 0; y < static_cast<int32_t>(screen.height); ++y) {
    uint8_t* row = to + static_cast<size_t>(y) * screen.pitch;
    int32_t sy = area.top + y;
    if (sy < inside.top || sy >= inside.bottom || inside.right <= inside.left) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    size_t left = static_cast<size_t>(inside.left - area.left) * size;
    size_t middle = static_cast<size_t>(inside.right - inside.left) * size;
    std::memset(row, 0, left);
    std::memcpy(row + left, from + static_cast<size_t>(sy) * primary->pitch + static_cast<size_t>(inside.left) * size,
                middle);
    std::memset(row + left + middle, 0, rowBytes - left - middle);
    handOverBytes += middle;
  }
  screen.pixels = std::move(copy);
  return screen;
}

}  // namespace

// ---- Objects ---------------------------------------------------------------------

void DD_SnapshotDisplays() {
  if (!SYS_IsMainThread() || !SYS_InitVideo()) return;
  std::vector<DD_FakeDisplay> found;
  int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(i, &desktop) != 0) continue;
    const char* name = SDL_GetDisplayName(i);
    DD_FakeDisplay display{name ? name : "Display", static_cast<uint32_t>(desktop.w),
                           static_cast<uint32_t>(desktop.h), DepthOf(desktop.format), {}};
    int modes = SDL_GetNumDisplayModes(i);
    for (int m = 0; m < modes; ++m) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(i, m, &mode) != 0) continue;
      std::pair<uint32_t, uint32_t> size{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h)};
      if (std::find(display.resolutions.begin(), display.resolutions.end(), size) == display.resolutions.end())
        display.resolutions.push_back(size);
    }
    if (display.resolutions.empty()) display.resolutions.push_back({display.desktopWidth, display.desktopHeight});
    found.push_back(display);
  }
  std::lock_guard lock(displayMutex);
  if (!found.empty()) systemDisplays = found;
}

int32_t DD_EnumerateDevices(DD_DeviceCallback callback, void* context, uint32_t) {
  int32_t code;
  if (!callback) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::EnumerateDevices, &code)) return code;
  DD_SnapshotDisplays();
  std::vector<DD_FakeDisplay> all = Displays();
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
  if (Injected(DD_Op::DirectDrawCreate, &code)) return code;
  uint32_t tag = 0;
  if (guid) std::memcpy(&tag, guid->bytes, sizeof(tag));
  uint32_t device = 0;
  if (tag != 0) {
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
  if (Injected(DD_Op::QueryInterface, &code)) return code;
  ++object->references;
  *out = object;
  return DD_OK;
}

void DD_ReleaseObject(DD_Object* object) {
  if (!object || --object->references > 0) return;
  FreeObjectResources(object);
  if (object->exclusive && object->modeSet) RequestFullScreen(FullScreenRequest{false, false, 0, 0});
  delete object;
  --liveObjects;
}

int32_t DD_EnumDisplayModes(DD_Object* object, DD_ModeCallback callback, void* context) {
  if (!object || !callback) return DDERR_INVALIDPARAMS;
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
  if (Injected(DD_Op::SetCooperativeLevel, &code)) return code;
  object->exclusive = exclusiveFullScreen;
  return DD_OK;
}

int32_t DD_SetDisplayMode(DD_Object* object, uint32_t width, uint32_t height, uint32_t bpp) {
  int32_t code;
  if (!object) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::SetDisplayMode, &code)) return code;
  if (!object->exclusive) return DDERR_INVALIDPARAMS;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return DDERR_INVALIDPARAMS;
  if (std::find(std::begin(kDepths), std::end(kDepths), bpp) == std::end(kDepths)) return DDERR_INVALIDPIXELFORMAT;
  const auto& sizes = DisplayOf(object->device).resolutions;
  object->modeEmulated = std::find(sizes.begin(), sizes.end(), std::make_pair(width, height)) == sizes.end();
  object->modeSet = true;
  object->modeWidth = width;
  object->modeHeight = height;
  object->modeBpp = bpp;
  SYS_NoteFullScreenRect(SYS_Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)});
  RequestFullScreen(FullScreenRequest{true, object->modeEmulated, width, height});
  return DD_OK;
}

bool DD_ModeIsEmulated(DD_Object* object) { return object && object->modeEmulated; }

int32_t DD_CreateSurface(DD_Object* object, const DD_SurfaceRequest& request, DD_Surface** out) {
  int32_t code;
  if (!object || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Injected(DD_Op::CreateSurface, &code)) return code;
  uint32_t width = request.width, height = request.height, depth = DisplayDepth(object);
  if (request.kind == DD_KIND_OFFSCREEN) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return DDERR_INVALIDPARAMS;
    *out = NewSurface(object, DD_KIND_OFFSCREEN, width, height, depth);
    return DD_OK;
  }
  if (request.kind != DD_KIND_PRIMARY && request.kind != DD_KIND_FLIPCHAIN) return DDERR_INVALIDCAPS;
  if (request.kind == DD_KIND_FLIPCHAIN && !object->exclusive) return DDERR_INVALIDCAPS;
  ScreenSize(object, &width, &height);
  DD_Surface* primary = NewSurface(object, request.kind, width, height, depth);
  primary->fullScreen = object->exclusive;
  if (request.kind == DD_KIND_FLIPCHAIN) {
    primary->attached = NewSurface(object, DD_KIND_OFFSCREEN, width, height, depth);
    primary->attached->parent = primary;
  }
  *out = primary;
  return DD_OK;
}

int32_t DD_GetAttachedSurface(DD_Surface* primary, DD_Surface** out) {
  int32_t code;
  if (!IsLive(primary) || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Injected(DD_Op::GetAttachedSurface, &code)) return code;
  if (!primary->attached) return DDERR_INVALIDOBJECT;
  *out = primary->attached;
  return DD_OK;
}

void DD_ReleaseSurface(DD_Surface* surface) {
  if (!IsLive(surface) || surface->parent) return;  // a back buffer goes with its primary
  FreeSurface(surface);
}

int32_t DD_CreateClipper(DD_Object* object, DD_Clipper** out) {
  int32_t code;
  if (!object || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Injected(DD_Op::CreateClipper, &code)) return code;
  *out = new DD_Clipper;
  (*out)->owner = object;
  std::lock_guard lock(registryMutex);
  liveClippers.insert(*out);
  return DD_OK;
}

int32_t DD_ClipperSetWindow(DD_Clipper* clipper) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  clipper->boundToWindow = true;
  return DD_OK;
}

int32_t DD_SetClipper(DD_Surface* surface, DD_Clipper* clipper) {
  if (!IsLive(surface)) return DDERR_INVALIDPARAMS;
  surface->clipper = clipper;
  return DD_OK;
}

void DD_ReleaseClipper(DD_Clipper* clipper) {
  {
    std::lock_guard lock(registryMutex);
    if (!clipper || !liveClippers.erase(clipper)) return;
    for (DD_Surface* surface : liveSurfaces)
      if (surface->clipper == clipper) surface->clipper = nullptr;
  }
  delete clipper;
}

// ---- Surfaces ----------------------------------------------------------------------

namespace {

void Describe(const DD_Surface* surface, DD_SurfaceDesc* desc) {
  *desc = DD_SurfaceDesc{};
  desc->width = surface->width;
  desc->height = surface->height;
  desc->pitch = surface->pitch;
  desc->rgbBitCount = surface->bpp == 15 ? 16 : surface->bpp;
  if (surface->bpp == 15) {
    desc->redMask = 0x7C00; desc->greenMask = 0x03E0; desc->blueMask = 0x001F;
  } else if (surface->bpp == 16) {
    desc->redMask = 0xF800; desc->greenMask = 0x07E0; desc->blueMask = 0x001F;
  } else if (surface->bpp >= 24) {
    desc->redMask = 0xFF0000; desc->greenMask = 0xFF00; desc->blueMask = 0xFF;
  }
}

}  // namespace

int32_t DD_GetSurfaceDesc(DD_Surface* surface, DD_SurfaceDesc* desc) {
  if (!IsLive(surface) || !desc) return DDERR_INVALIDPARAMS;
  Describe(surface, desc);
  return DD_OK;
}

int32_t DD_Lock(DD_Surface* surface, DD_SurfaceDesc* desc, const DD_Rect* overwritten) {
  int32_t code;
  if (!IsLive(surface) || !desc) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Lock, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  Describe(surface, desc);
  desc->surface = WritablePixels(surface, nullptr, overwritten);
  return DD_OK;
}

int32_t DD_Unlock(DD_Surface* surface) {
  int32_t code;
  if (!IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Unlock, &code)) return code;
  return surface->lost ? DDERR_SURFACELOST : DD_OK;
}

int32_t DD_Restore(DD_Surface* surface) {
  int32_t code;
  if (!IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Restore, &code)) return code;
  surface->lost = false;
  if (surface->attached) surface->attached->lost = false;
  return DD_OK;
}

int32_t DD_BltColorFill(DD_Surface* surface, uint32_t colour) {
  int32_t code;
  if (!IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Blt, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  FillRect(surface, 0, 0, static_cast<int32_t>(surface->width), static_cast<int32_t>(surface->height), colour);
  return DD_OK;
}

int32_t DD_Blt(DD_Surface* destination, const DD_Rect* rectangle, DD_Surface* source) {
  int32_t code;
  if (!IsLive(destination) || !IsLive(source)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Blt, &code)) return code;
  if (destination->lost || source->lost) return DDERR_SURFACELOST;
  if (destination->bpp != source->bpp) return DDERR_INVALIDPIXELFORMAT;
  DD_Rect whole{0, 0, static_cast<int32_t>(destination->width), static_cast<int32_t>(destination->height)};
  DD_Rect target = rectangle ? *rectangle : whole;
  if (target.right <= target.left || target.bottom <= target.top) return DDERR_INVALIDRECT;
  DD_Rect clip = Intersect(target, whole);
  if (destination->clipper && destination->clipper->boundToWindow) clip = Intersect(clip, WindowClientOnScreen());
  if (clip.right <= clip.left || clip.bottom <= clip.top) return DD_OK;
  if (!DeferBlt(destination, target, clip, source)) {
    Settle(source);
    StretchCopy(destination, target, clip, source);
  }
  return DD_OK;
}

int32_t DD_Flip(DD_Surface* primary, bool) {
  int32_t code;
  if (!IsLive(primary)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::Flip, &code)) return code;
  if (primary->lost) return DDERR_SURFACELOST;
  if (!primary->attached) return DDERR_INVALIDOBJECT;
  Settle(primary);
  Settle(primary->attached);
  primary->memory.swap(primary->attached->memory);  // the published screen keeps its memory
  for (DD_Surface* surface : {primary, primary->attached}) {
    surface->memory->owner = nullptr;  // it held the other surface's content
    NoteWrite(surface, WholeOf(surface));
  }
  return DD_OK;
}

// ---- Device context -----------------------------------------------------------------

int32_t DD_GetDC(DD_Surface* surface, DD_DC** out) {
  int32_t code;
  if (!IsLive(surface) || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (Injected(DD_Op::GetDC, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  *out = new DD_DC;
  (*out)->surface = surface;
  return DD_OK;
}

int32_t DD_ReleaseDC(DD_Surface* surface, DD_DC* dc) {
  int32_t code;
  delete dc;
  if (!IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (Injected(DD_Op::ReleaseDC, &code)) return code;
  return surface->lost ? DDERR_SURFACELOST : DD_OK;
}

void DD_DCSetTextColor(DD_DC* dc, uint32_t colorref) {
  if (dc) dc->textColour = colorref;
}

void DD_DCTextOut(DD_DC* dc, int32_t x, int32_t y, const char* text) {
  TTF_Font* font = Font();
  if (!dc || !text || !text[0] || !font) return;
  SDL_Color colour{255, 255, 255, 255};
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, text, colour);
  if (!glyphs) return;
  DD_Surface* surface = dc->surface;
  uint32_t value = PackColorref(surface->bpp, dc->textColour), size = BytesPerPixel(surface->bpp);
  DD_Rect area{x, y, x + glyphs->w, y + glyphs->h};
  uint8_t* memory = WritablePixels(surface, &area, nullptr);
  SDL_LockSurface(glyphs);
  for (int gy = 0; gy < glyphs->h; ++gy) {
    int32_t sy = y + gy;
    if (sy < 0 || sy >= static_cast<int32_t>(surface->height)) continue;
    const auto* source = static_cast<const uint8_t*>(glyphs->pixels) + gy * glyphs->pitch;
    uint8_t* row = memory + static_cast<size_t>(sy) * surface->pitch;
    for (int gx = 0; gx < glyphs->w; ++gx) {
      int32_t sx = x + gx;
      if (source[gx] && sx >= 0 && sx < static_cast<int32_t>(surface->width))
        StorePixel(row + sx * size, surface->bpp, value);
    }
  }
  SDL_UnlockSurface(glyphs);
  SDL_FreeSurface(glyphs);
}

void DD_DCFillRect(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colorref) {
  if (dc) FillRect(dc->surface, left, top, right, bottom, PackColorref(dc->surface->bpp, colorref));
}

void DD_DCRectangle(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t pen,
                    int32_t fill) {
  if (!dc || right <= left || bottom <= top) return;
  if (fill != DD_NO_COLOUR) DD_DCFillRect(dc, left, top, right, bottom, static_cast<uint32_t>(fill));
  if (pen == DD_NO_COLOUR) return;
  uint32_t colour = static_cast<uint32_t>(pen);
  DD_DCFillRect(dc, left, top, right, top + 1, colour);
  DD_DCFillRect(dc, left, bottom - 1, right, bottom, colour);
  DD_DCFillRect(dc, left, top, left + 1, bottom, colour);
  DD_DCFillRect(dc, right - 1, top, right, bottom, colour);
}

// ---- Presentation ---------------------------------------------------------------------

namespace {
std::atomic<DD_PresentHook> presentHook{nullptr};  // DD_SetPresentHook
}  // namespace

void DD_PublishScreen(DD_Surface* primary) {
  if (!IsLive(primary)) return;
  if (DD_PresentHook hook = presentHook.load()) {
    Settle(primary);
    hook(primary->memory->data(), primary->width, primary->height, primary->pitch, primary->bpp);
    return;
  }
  Screen screen = CaptureScreen(primary);
  {
    std::lock_guard lock(mailboxMutex);
    std::swap(mailbox, screen);
    mailboxFilled = true;
  }
  // Memory the screen let go of that no surface holds serves the next copy.
  if (screen.pixels && screen.pixels.use_count() == 1)
    sparePixels = std::const_pointer_cast<DD_Pixels>(std::move(screen.pixels));
  // Nothing is handed to the window when nobody can see it (headless).
  if (SYS_WindowShowsFrames() && !presentPending.exchange(true)) SYS_PostToMainThread(PresentOnMainThread, nullptr);
}

void DD_SetPresentHook(DD_PresentHook hook) { presentHook = hook; }

void DD_SetScreenSharing(bool share) { screenSharing = share; }

uint64_t DD_HandOverBytes() { return handOverBytes; }

uint64_t DD_WindowCopies() { return windowCopies; }

uint64_t DD_BltBytes() { return bltBytes; }

// ---- Test hooks --------------------------------------------------------------------------

void DD_InjectFailure(DD_Op op, int32_t code, int times, int skip) {
  Injection& entry = injections[static_cast<int>(op)];
  entry.code = code;
  entry.skip = skip;
  entry.times = times;
}

void DD_ResetTestState() {
  for (Injection& entry : injections) {
    entry.times = 0;
    entry.skip = 0;
    entry.calls = 0;
  }
}

int DD_CallCount(DD_Op op) { return injections[static_cast<int>(op)].calls; }

void DD_LoseSurfaces() {
  std::lock_guard lock(registryMutex);
  for (DD_Surface* surface : liveSurfaces) surface->lost = true;
}

void DD_SetFakeDisplays(const std::vector<DD_FakeDisplay>& displays) {
  std::lock_guard lock(displayMutex);
  fakeDisplays = displays;
}

bool DD_ReadScreen(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  std::lock_guard lock(mailboxMutex);
  if (!mailboxFilled || !pixels) return false;
  *width = mailbox.width;
  *height = mailbox.height;
  pixels->resize(static_cast<size_t>(mailbox.width) * mailbox.height);
  for (uint32_t y = 0; y < mailbox.height; ++y)
    for (uint32_t x = 0; x < mailbox.width; ++x)
      if (const uint8_t* at = mailbox.At(static_cast<int32_t>(x), static_cast<int32_t>(y)))
        (*pixels)[y * mailbox.width + x] = LoadRgb(at, mailbox.bpp);
      else
        (*pixels)[y * mailbox.width + x] = 0;
  return true;
}

bool DD_ReadSurface(DD_Surface* surface, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  if (!IsLive(surface) || !pixels) return false;
  Settle(surface);
  *width = surface->width;
  *height = surface->height;
  pixels->resize(static_cast<size_t>(surface->width) * surface->height);
  uint32_t size = BytesPerPixel(surface->bpp);
  for (uint32_t y = 0; y < surface->height; ++y)
    for (uint32_t x = 0; x < surface->width; ++x)
      (*pixels)[y * surface->width + x] =
          LoadRgb(surface->memory->data() + static_cast<size_t>(y) * surface->pitch + x * size, surface->bpp);
  return true;
}

int DD_LiveSurfaceCount() {
  std::lock_guard lock(registryMutex);
  return static_cast<int>(liveSurfaces.size());
}

int DD_LiveObjectCount() { return liveObjects; }
