// Display layer, its ground floor: the surfaces alive (created, released,
// marked lost), the pixel formats they hold, and the failures tests force
// upon the layer's operations.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

// Keeps one process-wide set of live surfaces, changed and read under a single mutex, so that a
// handle can be checked before it is used. A surface enters the set once it is filled in and
// leaves it before it is deleted. The forced failures keep their counts in atomics and need no
// mutex, and the pixel helpers touch no shared state.
constexpr uint8_t kFreshSurfaceByte = 0xA5;

// ---- Failure injection -------------------------------------------------------

struct Injection {
  // With skip 2 and times 1, two calls pass, the third fails with the code, and later ones pass
  // again.
  std::atomic<int32_t> code{0};
  std::atomic<int> times{0};
  std::atomic<int> skip{0};
  std::atomic<int> calls{0};
};
struct State {
  Injection injections[static_cast<int>(DD_Op::Count)];
  std::set<DD_Surface*> liveSurfaces;
};
State g;

// ---- Surface registry ----------------------------------------------------------

std::mutex registryMutex;

// Drops the low bits of each 8-bit channel. At 8 bits, red 255, green 128 and blue 64 give 7, 4
// and 1, packed as 224 + 16 + 1 = 241.
uint32_t Pack(uint32_t bpp, uint32_t r, uint32_t g, uint32_t b) {
  switch (bpp) {
    case 8: return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    case 15: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 16: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default: return (r << 16) | (g << 8) | b;
  }
}

}  // namespace

// ---- Pixel formats ---------------------------------------------------------------

uint32_t DD_BytesPerPixel(uint32_t bpp) { return bpp == 8 ? 1 : bpp <= 16 ? 2 : bpp == 24 ? 3 : 4; }

uint32_t DD_PackColorref(uint32_t bpp, uint32_t colorref) {
  return Pack(bpp, colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

void DD_StorePixel(uint8_t* at, uint32_t bpp, uint32_t value) {
  switch (DD_BytesPerPixel(bpp)) {
    case 1: at[0] = static_cast<uint8_t>(value); break;
    case 2: { uint16_t v = static_cast<uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 3: at[0] = value & 0xFF; at[1] = (value >> 8) & 0xFF; at[2] = (value >> 16) & 0xFF; break;
    default: std::memcpy(at, &value, 4); break;
  }
}

uint32_t DD_LoadRgb(const uint8_t* at, uint32_t bpp) {
  uint32_t r, g, b;
  if (bpp == 8) {
    r = (at[0] >> 5) * 255 / 7; g = ((at[0] >> 2) & 7) * 255 / 7; b = (at[0] & 3) * 255 / 3;
  } else if (bpp == 15 || bpp == 16) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    bool five = bpp == 15;
    r = (v >> (five ? 10 : 11)) & 0x1F; g = (v >> 5) & (five ? 0x1F : 0x3F); b = v & 0x1F;
    // Multiplying before dividing maps the largest value to exactly 255. A channel of 128 packed
    // to five bits is 16 and comes back as 131.
    r = r * 255 / 31; g = g * 255 / (five ? 31 : 63); b = b * 255 / 31;
  } else {
    b = at[0]; g = at[1]; r = at[2];
  }
  return (r << 16) | (g << 8) | b;
}

// ---- Surfaces alive -----------------------------------------------------------------

bool DD_IsLive(DD_Surface* surface) {
  std::lock_guard lock(registryMutex);
  return surface && g.liveSurfaces.count(surface);
}

std::vector<DD_Surface*> DD_SurfacesOf(const DD_Object* object) {
  std::vector<DD_Surface*> surfaces;
  std::lock_guard lock(registryMutex);
  // Back buffers are left out because DD_FreeSurface on their primary frees them too. The result
  // is a copy, so the caller can free its surfaces after the mutex is released.
  for (DD_Surface* surface : g.liveSurfaces)
    if (surface->owner == object && !surface->parent) surfaces.push_back(surface);
  return surfaces;
}

void DD_ForgetClipper(const DD_Clipper* clipper) {
  std::lock_guard lock(registryMutex);
  for (DD_Surface* surface : g.liveSurfaces)
    if (surface->clipper == clipper) surface->clipper = nullptr;
}

bool DD_Injected(DD_Op op, int32_t* code) {
  Injection& entry = g.injections[static_cast<int>(op)];
  ++entry.calls;
  if (entry.times.load() <= 0) return false;
  int skipped = entry.skip.load();
  // A failed exchange reloads the count and the loop tries again, so two threads never use up the
  // same skipped call.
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

DD_Surface* DD_NewSurface(DD_Object* owner, uint32_t kind, uint32_t width, uint32_t height, uint32_t bpp) {
  auto* surface = new DD_Surface;
  surface->owner = owner;
  surface->kind = kind;
  surface->width = width;
  surface->height = height;
  surface->bpp = bpp;
  // Rounds each row up to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, so the pitch
  // is 16.
  surface->pitch = static_cast<int32_t>((width * DD_BytesPerPixel(bpp) + 3) & ~3u);
  // Like video memory, a new surface holds whatever was there before.
  surface->memory = std::make_shared<DD_Pixels>(static_cast<size_t>(surface->pitch) * height, kFreshSurfaceByte);
  std::lock_guard lock(registryMutex);
  g.liveSurfaces.insert(surface);
  return surface;
}

void DD_FreeSurface(DD_Surface* surface) {
  {
    std::lock_guard lock(registryMutex);
    // Null or an already released surface is not in the set, so nothing happens. The lock ends
    // with this block because the call for the back buffer takes the same non-recursive mutex.
    if (!g.liveSurfaces.erase(surface)) return;
  }
  if (surface->attached) DD_FreeSurface(surface->attached);
  delete surface;
}

// ---- Test hooks ----------------------------------------------------------------------

void DD_InjectFailure(DD_Op op, int32_t code, int times, int skip) {
  Injection& entry = g.injections[static_cast<int>(op)];
  entry.code = code;
  entry.skip = skip;
  // Set last, because DD_Injected tests it first: a newly armed failure then already has its code
  // and skip count.
  entry.times = times;
}

void DD_ResetTestState() {
  for (Injection& entry : g.injections) {
    entry.times = 0;
    entry.skip = 0;
    entry.calls = 0;
  }
}

int DD_CallCount(DD_Op op) { return g.injections[static_cast<int>(op)].calls; }

void DD_LoseSurfaces() {
  std::lock_guard lock(registryMutex);
  // Only the flag changes; the pixels stay as they are.
  for (DD_Surface* surface : g.liveSurfaces) surface->lost = true;
}

// Counts back buffers too, unlike DD_SurfacesOf.
int DD_LiveSurfaceCount() {
  std::lock_guard lock(registryMutex);
  return static_cast<int>(g.liveSurfaces.size());
}
