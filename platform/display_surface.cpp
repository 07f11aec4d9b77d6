// Display layer: surfaces as plain memory in the display's pixel format, and
// what draws on them: lock, colour fill, stretching blits (left pending on
// the screen while the published screen can show their source), flips. A
// surface whose memory the published screen still shows takes other memory
// before it is written, copying only what the write does not cover.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"
#include "platform/picture_scale.h"
#include "platform/stream_copy.h"
#include "platform/sys.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <vector>

std::atomic<uint64_t> DD_HandOverByteCount{0};  // bytes copied to publish screens (test hook)
std::atomic<uint64_t> DD_WindowCopyCount{0};    // screens shown in the window (test hook)
std::atomic<uint64_t> DD_BltByteCount{0};       // bytes Blt has copied (test hook)

namespace {

struct State {
  bool screenSharing = true;               // false: the screen is always copied at publishing (reference path)
  std::shared_ptr<DD_Pixels> sparePixels;  // memory the screen gave back, for the next copy; demo thread only
};
State g;

bool Inside(const DD_Rect& a, const DD_Rect& b) {
  return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

bool Empty(const DD_Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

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
  size_t pitch = static_cast<size_t>(surface->pitch), size = DD_BytesPerPixel(surface->bpp);
  if (Empty(skip)) skip = DD_Rect{0, 0, 0, 0};
  std::memcpy(to, from, static_cast<size_t>(skip.top) * pitch);  // rows above
  for (int32_t y = skip.top; y < skip.bottom; ++y) {
    size_t row = static_cast<size_t>(y) * pitch, left = skip.left * size, right = skip.right * size;
    std::memcpy(to + row, from + row, left);
    std::memcpy(to + row + right, from + row + right, pitch - right);
  }
  size_t below = static_cast<size_t>(skip.bottom) * pitch;
  std::memcpy(to + below, from + below, bytes - below);
  DD_HandOverByteCount += bytes - static_cast<size_t>(skip.bottom - skip.top) * (skip.right - skip.left) * size;
}

// The copy onto the screen, chosen once at start: AVX2 stores where the
// processor has them.
const SYS_StreamCopier streamToScreen = SYS_StreamCopierFor(SYS_CpuHasAvx2());

// Copies the pixels of `clip` from a source of the target's size, whose
// memory `from` has rows `sourcePitch` bytes apart, into `memory`, the
// destination's. Onto the screen (a primary surface), which is shown rather
// than read again, the stores go past the caches.
void CopySameScale(const DD_Surface* destination, uint8_t* memory, const DD_Rect& target, const DD_Rect& clip,
                   const uint8_t* from, int32_t sourcePitch) {
  uint32_t size = DD_BytesPerPixel(destination->bpp);
  size_t bytes = static_cast<size_t>(clip.right - clip.left) * size;
  bool screen = destination->kind != DD_KIND_OFFSCREEN;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const uint8_t* sourceRow = from + static_cast<size_t>(y - target.top) * sourcePitch;
    uint8_t* row = memory + static_cast<size_t>(y) * destination->pitch + clip.left * size;
    if (screen) streamToScreen(row, sourceRow + (clip.left - target.left) * size, bytes);
    else std::memcpy(row, sourceRow + (clip.left - target.left) * size, bytes);
  }
  if (screen) SYS_StreamFence();
  DD_BltByteCount += bytes * static_cast<size_t>(clip.bottom - clip.top);
}

// Nearest-neighbour copy of a width × height source (rows `sourcePitch` bytes
// apart) onto `target` of the destination's memory, drawn inside `clip`.
void StretchPixels(const DD_Surface* destination, uint8_t* memory, const DD_Rect& target, const DD_Rect& clip,
                   const uint8_t* from, int32_t sourcePitch, uint32_t width, uint32_t height) {
  int64_t targetWidth = target.right - target.left, targetHeight = target.bottom - target.top;
  if (targetWidth == width && targetHeight == height && from != memory) {
    CopySameScale(destination, memory, target, clip, from, sourcePitch);
    return;
  }
  uint32_t size = DD_BytesPerPixel(destination->bpp);
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    int64_t sy = (y - target.top) * static_cast<int64_t>(height) / targetHeight;
    const uint8_t* sourceRow = from + sy * sourcePitch;
    uint8_t* row = memory + static_cast<size_t>(y) * destination->pitch;
    for (int32_t x = clip.left; x < clip.right; ++x) {
      int64_t sx = (x - target.left) * static_cast<int64_t>(width) / targetWidth;
      std::memmove(row + x * size, sourceRow + sx * size, size);
    }
  }
  DD_BltByteCount += static_cast<size_t>(clip.right - clip.left) * (clip.bottom - clip.top) * size;
}

// Black over the part of `box` (inside `clip`) that `target` leaves.
void BlackAround(DD_Surface* surface, const DD_Rect& box, const DD_Rect& target, const DD_Rect& clip) {
  DD_Rect area = DD_Intersect(box, clip);
  if (Empty(area) || DD_Same(box, target)) return;
  DD_FillRect(surface, area.left, area.top, area.right, std::min(area.bottom, target.top), 0);
  DD_FillRect(surface, area.left, std::max(area.top, target.bottom), area.right, area.bottom, 0);
  int32_t top = std::max(area.top, target.top), bottom = std::min(area.bottom, target.bottom);
  DD_FillRect(surface, area.left, top, std::min(area.right, target.left), bottom, 0);
  DD_FillRect(surface, std::max(area.left, target.right), top, area.right, bottom, 0);
}

// The source's pixels onto `target` inside `box` (black around it), drawn
// inside `clip`. A stretch onto a screen of 32 bits is drawn as the window
// would show it: with the screen's filter, sharp pixels on the largest whole
// factor that fits; other stretches are nearest.
void DrawBlt(DD_Surface* destination, uint8_t* memory, const DD_Rect& box, DD_Rect target, const DD_Rect& clip,
             const uint8_t* from, int32_t sourcePitch, uint32_t width, uint32_t height) {
  bool stretched = target.right - target.left != int64_t{width} || target.bottom - target.top != int64_t{height};
  bool filtered = stretched && destination->kind != DD_KIND_OFFSCREEN && destination->bpp == 32 && from != memory &&
                  sourcePitch % 4 == 0 && destination->pitch % 4 == 0;
  bool smooth = filtered && DD_ScreenLookSmooth();
  if (filtered && !smooth) target = DD_SharpPlace(target, width, height);
  BlackAround(destination, box, target, clip);
  DD_Rect drawn = DD_Intersect(target, clip);
  if (!filtered || Empty(drawn)) {
    if (!Empty(drawn)) StretchPixels(destination, memory, target, drawn, from, sourcePitch, width, height);
    return;
  }
  DD_ConstPicture source{reinterpret_cast<const uint32_t*>(from), static_cast<int32_t>(width),
                         static_cast<int32_t>(height), sourcePitch / 4};
  DD_ScaleOnto(source, reinterpret_cast<uint32_t*>(memory), destination->pitch / 4, target, drawn, smooth);
  DD_BltByteCount += static_cast<size_t>(drawn.right - drawn.left) * (drawn.bottom - drawn.top) * 4;
}

// A Blt of a whole source onto the screen is left pending while screens share
// memory: the published screen can then show the source's memory. A pending
// Blt that the new one covers is dropped, any other carried out first.
bool DeferBlt(DD_Surface* destination, const DD_Rect& target, const DD_Rect& clip, const DD_Rect& box,
              DD_Surface* source) {
  if (!g.screenSharing || destination->kind == DD_KIND_OFFSCREEN || source == destination) return false;
  DD_Settle(source);
  if (destination->pending.pixels && !Inside(destination->pending.clip, clip)) DD_Settle(destination);
  destination->pending =
      DD_PendingBlt{source->memory, source->pitch, source->width, source->height, target, clip, box};
  return true;
}

// Copies the whole source onto `target` inside `box` (black around it), drawn inside `clip`.
int32_t Blit(DD_Surface* destination, const DD_Rect& target, const DD_Rect& box, DD_Surface* source) {
  if (destination->lost || source->lost) return DDERR_SURFACELOST;
  if (destination->bpp != source->bpp) return DDERR_INVALIDPIXELFORMAT;
  if (Empty(target)) return DDERR_INVALIDRECT;
  DD_Rect clip = DD_Intersect(box, WholeOf(destination));
  if (destination->clipper && destination->clipper->boundToWindow) clip = DD_Intersect(clip, DD_WindowClientOnScreen());
  if (Empty(clip)) return DD_OK;
  if (DeferBlt(destination, target, clip, box, source)) return DD_OK;
  DD_Settle(source);
  std::shared_ptr<const DD_Pixels> from = source->memory;  // kept as it is should the target be the source
  uint8_t* memory = DD_WritablePixels(destination, &clip, &clip);  // every pixel of clip is written
  DrawBlt(destination, memory, box, target, clip, from->data(), source->pitch, source->width, source->height);
  return DD_OK;
}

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

// ---- Rectangles and memory ------------------------------------------------------

DD_Rect DD_Intersect(DD_Rect a, const DD_Rect& b) {
  a.left = std::max(a.left, b.left);
  a.top = std::max(a.top, b.top);
  a.right = std::min(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

bool DD_Same(const DD_Rect& a, const DD_Rect& b) { return Inside(a, b) && Inside(b, a); }

void DD_ScaleOnto(const DD_ConstPicture& from, uint32_t* pixels, int32_t pitch, const DD_Rect& place,
                  const DD_Rect& visible, bool smooth) {
  int32_t width = place.right - place.left, height = place.bottom - place.top;
  if (Empty(visible) || width <= 0 || height <= 0) return;
  if (DD_Same(visible, place)) {
    DD_ScalePicture(from, DD_Picture{pixels + static_cast<size_t>(place.top) * pitch + place.left, width, height, pitch},
                    smooth);
    return;
  }
  // Partly outside: the whole picture scaled aside, its visible part copied.
  thread_local std::vector<uint32_t> scaled;
  scaled.resize(static_cast<size_t>(width) * height);
  DD_ScalePicture(from, DD_Picture{scaled.data(), width, height, width}, smooth);
  for (int32_t y = visible.top; y < visible.bottom; ++y)
    std::memcpy(pixels + static_cast<size_t>(y) * pitch + visible.left,
                scaled.data() + static_cast<size_t>(y - place.top) * width + (visible.left - place.left),
                static_cast<size_t>(visible.right - visible.left) * 4);
}

DD_Rect DD_WindowClientOnScreen() {
  SYS_Rect window, client;
  SYS_GetWindowRect(&window);
  SYS_GetClientRect(&client);
  bool bordered = (window.right - window.left) != client.right;
  int32_t x = window.left + (bordered ? SYS_CLIENT_LEFT : 0);
  int32_t y = window.top + (bordered ? SYS_CLIENT_TOP : 0);
  return DD_Rect{x, y, x + client.right, y + client.bottom};
}

std::shared_ptr<DD_Pixels> DD_FreshPixels(size_t size) {
  std::shared_ptr<DD_Pixels> pixels = std::move(g.sparePixels);
  if (!pixels || pixels->size() != size) pixels = std::make_shared<DD_Pixels>(size);
  return pixels;
}

void DD_KeepSpare(std::shared_ptr<DD_Pixels> pixels) { g.sparePixels = std::move(pixels); }

bool DD_ScreensShared() { return g.screenSharing; }

// Memory the published screen still shows is left to it: the surface takes
// other memory, copied from the shown one everywhere but `overwritten`, or
// nowhere at all when that memory still holds the surface's content there.
uint8_t* DD_WritablePixels(DD_Surface* surface, const DD_Rect* written, const DD_Rect* overwritten) {
  DD_Settle(surface);
  DD_Rect whole = WholeOf(surface);
  if (surface->memory.use_count() > 1) {
    std::shared_ptr<DD_Pixels> own = DD_FreshPixels(surface->memory->size());
    DD_Rect skip = overwritten ? DD_Intersect(*overwritten, whole) : DD_Rect{0, 0, 0, 0};
    if (!overwritten || !CurrentOutside(*own, surface, skip))
      CopyAllBut(surface, surface->memory->data(), own->data(), own->size(), skip);
    surface->memory->owner = surface;  // what it holds, for when it comes back
    surface->memory->version = surface->record.version;
    surface->memory = std::move(own);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);  // the screen has let go of it
  }
  NoteWrite(surface, written ? DD_Intersect(*written, whole) : whole);
  return surface->memory->data();
}

void DD_Settle(DD_Surface* surface) {
  if (!surface->pending.pixels) return;
  DD_PendingBlt blt = std::move(surface->pending);
  surface->pending = DD_PendingBlt{};
  uint8_t* memory = DD_WritablePixels(surface, &blt.clip, &blt.clip);
  DrawBlt(surface, memory, blt.box, blt.target, blt.clip, blt.pixels->data(), blt.pitch, blt.width, blt.height);
}

void DD_FillRect(DD_Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<int32_t>(surface->width));
  bottom = std::min(bottom, static_cast<int32_t>(surface->height));
  if (right <= left || bottom <= top) return;
  DD_Rect filled{left, top, right, bottom};
  uint8_t* memory = DD_WritablePixels(surface, &filled, &filled);
  uint32_t size = DD_BytesPerPixel(surface->bpp);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = memory + static_cast<size_t>(y) * surface->pitch;
    for (int32_t x = left; x < right; ++x) DD_StorePixel(row + x * size, surface->bpp, value);
  }
}

// ---- Surfaces ----------------------------------------------------------------------

int32_t DD_GetSurfaceDesc(DD_Surface* surface, DD_SurfaceDesc* desc) {
  if (!DD_IsLive(surface) || !desc) return DDERR_INVALIDPARAMS;
  Describe(surface, desc);
  return DD_OK;
}

int32_t DD_Lock(DD_Surface* surface, DD_SurfaceDesc* desc, const DD_Rect* overwritten) {
  int32_t code;
  if (!DD_IsLive(surface) || !desc) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Lock, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  Describe(surface, desc);
  desc->surface = DD_WritablePixels(surface, nullptr, overwritten);
  return DD_OK;
}

int32_t DD_Unlock(DD_Surface* surface) {
  int32_t code;
  if (!DD_IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Unlock, &code)) return code;
  return surface->lost ? DDERR_SURFACELOST : DD_OK;
}

int32_t DD_Restore(DD_Surface* surface) {
  int32_t code;
  if (!DD_IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Restore, &code)) return code;
  surface->lost = false;
  if (surface->attached) surface->attached->lost = false;
  return DD_OK;
}

int32_t DD_BltColorFill(DD_Surface* surface, uint32_t colour) {
  int32_t code;
  if (!DD_IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Blt, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  DD_FillRect(surface, 0, 0, static_cast<int32_t>(surface->width), static_cast<int32_t>(surface->height), colour);
  return DD_OK;
}

int32_t DD_Blt(DD_Surface* destination, const DD_Rect* rectangle, DD_Surface* source) {
  int32_t code;
  if (!DD_IsLive(destination) || !DD_IsLive(source)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Blt, &code)) return code;
  DD_Rect target = rectangle ? *rectangle : WholeOf(destination);
  return Blit(destination, target, target, source);
}

DD_Rect DD_FittedRect(const DD_Rect& area, uint32_t width, uint32_t height) {
  int64_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  if (width == 0 || height == 0 || areaWidth <= 0 || areaHeight <= 0) return area;
  // The wider of the two shapes decides which side is filled.
  int64_t w = areaWidth, h = areaHeight;
  if (areaWidth * height > areaHeight * width) w = std::max<int64_t>(1, areaHeight * width / height);
  else h = std::max<int64_t>(1, areaWidth * height / width);
  int32_t left = area.left + static_cast<int32_t>((areaWidth - w) / 2);
  int32_t top = area.top + static_cast<int32_t>((areaHeight - h) / 2);
  return DD_Rect{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

int32_t DD_BltFitted(DD_Surface* destination, const DD_Rect* area, DD_Surface* source) {
  int32_t code;
  if (!DD_IsLive(destination) || !DD_IsLive(source)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Blt, &code)) return code;
  DD_Rect box = area ? *area : WholeOf(destination);
  if (Empty(box)) return DDERR_INVALIDRECT;
  return Blit(destination, DD_FittedRect(box, source->width, source->height), box, source);
}

int32_t DD_Flip(DD_Surface* primary, bool) {
  int32_t code;
  if (!DD_IsLive(primary)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::Flip, &code)) return code;
  if (primary->lost) return DDERR_SURFACELOST;
  if (!primary->attached) return DDERR_INVALIDOBJECT;
  DD_Settle(primary);
  DD_Settle(primary->attached);
  primary->memory.swap(primary->attached->memory);  // the published screen keeps its memory
  for (DD_Surface* surface : {primary, primary->attached}) {
    surface->memory->owner = nullptr;  // it held the other surface's content
    NoteWrite(surface, WholeOf(surface));
  }
  return DD_OK;
}

// ---- Test hooks ------------------------------------------------------------------

void DD_SetScreenSharing(bool share) { g.screenSharing = share; }

uint64_t DD_HandOverBytes() { return DD_HandOverByteCount; }

uint64_t DD_WindowCopies() { return DD_WindowCopyCount; }

uint64_t DD_BltBytes() { return DD_BltByteCount; }

bool DD_ReadSurface(DD_Surface* surface, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  if (!DD_IsLive(surface) || !pixels) return false;
  DD_Settle(surface);
  *width = surface->width;
  *height = surface->height;
  pixels->resize(static_cast<size_t>(surface->width) * surface->height);
  uint32_t size = DD_BytesPerPixel(surface->bpp);
  for (uint32_t y = 0; y < surface->height; ++y)
    for (uint32_t x = 0; x < surface->width; ++x)
      (*pixels)[y * surface->width + x] =
          DD_LoadRgb(surface->memory->data() + static_cast<size_t>(y) * surface->pitch + x * size, surface->bpp);
  return true;
}
