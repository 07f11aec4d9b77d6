// Display layer, the window's side (main thread only): the published screen
// is drawn into the window's client area, in real pixels, scaled with its
// shape kept and black around it; full screen is the desktop's own mode, a
// smaller display mode being a screen of its own scaled onto the monitor.
//
// Where the window's pixels are memory of ours (SDL's window surface: under
// X a shared-memory image), our own scalers draw the picture straight into
// it and only the picture's rectangle is sent on each frame; the black bars
// are drawn only when the picture's place changes or the window is exposed.
// A graphics processor's renderer is used where there is one (it scales for
// nothing), and SDL's software renderer where neither can be had.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"
#include "platform/picture_scale.h"
#include "platform/sys.h"
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<bool> lookFill{false}, lookSmooth{false}, fullScreenWanted{false};

// How the window's pixels are drawn.
enum class Output { None, Surface, Renderer };

// The window's output and the last screen's geometry.
struct Presenter {
  SDL_Window* window = nullptr;
  Output output = Output::None;
  bool refused = false;  // nothing could draw into this window: not tried again
  // Renderer: one streaming texture holding the screen's block.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  bool shown = false;  // the texture (or the block) holds a screen
  uint32_t areaWidth = 0, areaHeight = 0;
  DD_Rect inside{0, 0, 0, 0};
  bool fullScreen = false;
  // Surface: the last screen's block in 32 bits, and where the picture went
  // last, on which surface and of what size.
  std::vector<uint32_t> block;
  int32_t blockWidth = 0, blockHeight = 0;
  SDL_Surface* surface = nullptr;
  int surfaceWidth = 0, surfaceHeight = 0;
  DD_Rect drawn{0, 0, 0, 0};
};
Presenter g;  // main thread only

void Release() {
  if (g.texture) SDL_DestroyTexture(g.texture);
  if (g.renderer) SDL_DestroyRenderer(g.renderer);
  g = {};
}

// True when the renderer's OpenGL draws on the processor (Mesa's llvmpipe,
// softpipe or swrast, as on virtual displays): our own scaling into the
// window's shared-memory image then does the same work for far less.
bool OpenGlOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") || std::strstr(text, "swrast") ||
         std::strstr(text, "Software Rasterizer");
}

// True for a window surface of 32-bit pixels 0x??RRGGBB, which the scalers write.
bool SurfaceOfWords(const SDL_Surface* surface) {
  return surface && surface->format && surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
         surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF && surface->pitch % 4 == 0;
}

// Chooses the window's output once per window: a graphics processor's
// renderer, else the window surface with our scalers, else SDL's software
// renderer.
bool EnsureOutput() {
  auto* window = static_cast<SDL_Window*>(SYS_WindowSdlHandle());
  if (!window) return false;
  if (g.output != Output::None && g.window == window) return true;
  if (g.refused && g.window == window) return false;
  Release();
  g.window = window;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info;
  if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
      !OpenGlOnTheProcessor(renderer)) {
    g.renderer = renderer;
    g.output = Output::Renderer;
    SYS_DebugOutput((std::string("Window: drawn by the renderer ") + info.name).c_str());
    return true;
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  if (SurfaceOfWords(SDL_GetWindowSurface(window))) {
    g.output = Output::Surface;
    SYS_DebugOutput("Window: the picture is scaled into the window surface");
    return true;
  }
  g.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!g.renderer) {
    SYS_DebugOutput((std::string("Window: no way to draw into it: ") + SDL_GetError()).c_str());
    g.refused = true;
    return false;
  }
  g.output = Output::Renderer;
  SYS_DebugOutput("Window: drawn by SDL's software renderer (no window surface of 32-bit pixels)");
  return true;
}

uint32_t SdlFormatOf(uint32_t bpp) {
  switch (bpp) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

// The screen's block of pixels in 32 bits into `to` (rows `pitch` bytes apart).
void ConvertBlock(const DD_Screen& screen, void* to, int pitch) {
  int width = static_cast<int>(screen.blockWidth), height = static_cast<int>(screen.blockHeight);
  const uint8_t* from = screen.pixels->data() + screen.offset;
  if (screen.bpp == 8) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        static_cast<uint32_t*>(to)[static_cast<size_t>(y) * (pitch / 4) + x] =
            DD_LoadRgb(from + static_cast<size_t>(y) * screen.pitch + x, 8);
  } else {
    SDL_ConvertPixels(width, height, SdlFormatOf(screen.bpp), from, screen.pitch, SDL_PIXELFORMAT_RGB888, to, pitch);
  }
}

// ---- Renderer output ----------------------------------------------------------

// Puts the screen's block of pixels into the texture (in 32 bits).
void Upload(const DD_Screen& screen, void*) {
  int width = static_cast<int>(screen.blockWidth), height = static_cast<int>(screen.blockHeight);
  if (width <= 0 || height <= 0) return;
  if (!g.texture || g.textureWidth != width || g.textureHeight != height) {
    if (g.texture) SDL_DestroyTexture(g.texture);
    g.texture =
        SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    g.textureWidth = width;
    g.textureHeight = height;
    if (!g.texture) return;
  }
  if (screen.bpp == 32) {
    SDL_UpdateTexture(g.texture, nullptr, screen.pixels->data() + screen.offset, screen.pitch);
  } else {
    void* to = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g.texture, nullptr, &to, &pitch) != 0) return;
    ConvertBlock(screen, to, pitch);
    SDL_UnlockTexture(g.texture);
  }
  g.shown = true;
  g.areaWidth = screen.width;
  g.areaHeight = screen.height;
  g.inside = screen.inside;
  g.fullScreen = screen.fullScreen;
  ++DD_WindowCopyCount;
}

// Clears the client area and draws the texture at its place.
void PaintRenderer() {
  // The whole client area as it is now, even before the renderer has seen the change of size.
  SDL_RenderSetViewport(g.renderer, nullptr);
  SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g.renderer);
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(g.renderer, &outputWidth, &outputHeight);
  if (g.shown && g.texture) {
    DD_Rect place = DD_PicturePlace(g.areaWidth, g.areaHeight, g.inside,
                                    static_cast<uint32_t>(g.textureWidth),
                                    static_cast<uint32_t>(g.textureHeight), outputWidth, outputHeight,
                                    g.fullScreen || lookFill, !lookSmooth);
    SDL_Rect target{place.left, place.top, place.right - place.left, place.bottom - place.top};
    SDL_SetTextureScaleMode(g.texture, lookSmooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderCopy(g.renderer, g.texture, nullptr, &target);
  }
  SDL_RenderPresent(g.renderer);
}

// ---- Surface output -------------------------------------------------------------

// Under the mailbox's lock: the screen's block copied (in 32 bits) with its
// geometry, so that the demo thread can publish the next screen while this
// one is scaled.
void TakeScreen(const DD_Screen& screen, void*) {
  int32_t width = static_cast<int32_t>(screen.blockWidth), height = static_cast<int32_t>(screen.blockHeight);
  if (width <= 0 || height <= 0 || !screen.pixels) return;
  g.block.resize(static_cast<size_t>(width) * height);
  if (screen.bpp == 32) {
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(g.block.data() + static_cast<size_t>(y) * width,
                  screen.pixels->data() + screen.offset + static_cast<size_t>(y) * screen.pitch,
                  static_cast<size_t>(width) * 4);
  } else {
    ConvertBlock(screen, g.block.data(), width * 4);
  }
  g.blockWidth = width;
  g.blockHeight = height;
  g.areaWidth = screen.width;
  g.areaHeight = screen.height;
  g.inside = screen.inside;
  g.fullScreen = screen.fullScreen;
  g.shown = true;
}

struct SurfaceDraw {
  bool whole;     // the whole surface is drawn anew (black bars too)
  DD_Rect place;  // where the picture went (empty: none)
};

// Scales the screen taken last onto its place on the window surface.
void DrawOnSurface(SDL_Surface* surface, SurfaceDraw* draw) {
  DD_Rect place{0, 0, 0, 0};
  if (g.shown)
    place = DD_PicturePlace(g.areaWidth, g.areaHeight, g.inside, static_cast<uint32_t>(g.blockWidth),
                            static_cast<uint32_t>(g.blockHeight), surface->w, surface->h, g.fullScreen || lookFill,
                            !lookSmooth);
  if (!DD_Same(place, g.drawn)) draw->whole = true;
  if (draw->whole) SDL_FillRect(surface, nullptr, 0);
  g.drawn = place;
  DD_Rect visible = DD_Intersect(place, DD_Rect{0, 0, surface->w, surface->h});
  if (visible.right <= visible.left || visible.bottom <= visible.top) return;
  int32_t width = place.right - place.left, height = place.bottom - place.top;
  // One frame pixel to one screen pixel is a copy; the sharp scaler makes it.
  bool smooth = lookSmooth && !(width == g.blockWidth && height == g.blockHeight);
  DD_ScaleOnto(DD_ConstPicture{g.block.data(), g.blockWidth, g.blockHeight, g.blockWidth},
               static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, place, visible, smooth);
  draw->place = visible;
  ++DD_WindowCopyCount;
}

// Draws the newest screen into the window surface and sends what changed:
// the picture's rectangle, or everything when `whole` (exposed, resized, the
// picture moved). Without a new screen the last one is drawn again.
void PaintSurface(bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(g.window);
  if (!SurfaceOfWords(surface)) {
    // A surface of another kind after all (the window changed): the renderer takes over.
    Release();
    return;
  }
  if (surface != g.surface || surface->w != g.surfaceWidth || surface->h != g.surfaceHeight) whole = true;
  g.surface = surface;
  g.surfaceWidth = surface->w;
  g.surfaceHeight = surface->h;
  DD_WithPublishedScreen(TakeScreen, nullptr);
  SurfaceDraw draw{whole, DD_Rect{0, 0, 0, 0}};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  DrawOnSurface(surface, &draw);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (draw.whole) {
    SDL_UpdateWindowSurface(g.window);
  } else if (draw.place.right > draw.place.left && draw.place.bottom > draw.place.top) {
    SDL_Rect rect{draw.place.left, draw.place.top, draw.place.right - draw.place.left,
                  draw.place.bottom - draw.place.top};
    SDL_UpdateWindowSurfaceRects(g.window, &rect, 1);
  }
}

// ---- The painter ------------------------------------------------------------------

// Draws the whole client area (exposed, resized).
void Paint() {
  if (!EnsureOutput()) return;
  if (g.output == Output::Surface) PaintSurface(true);
  if (g.output == Output::Renderer) PaintRenderer();
}

const SYS_WindowPainter kPainter{Paint, Release};

void FullScreenOnMainThread(void*) {
  auto* window = static_cast<SDL_Window*>(SYS_WindowSdlHandle());
  if (window) SDL_SetWindowFullscreen(window, fullScreenWanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace

DD_Rect DD_PicturePlace(uint32_t areaWidth, uint32_t areaHeight, const DD_Rect& inside, uint32_t blockWidth,
                        uint32_t blockHeight, int32_t outputWidth, int32_t outputHeight, bool fill, bool sharp) {
  if (areaWidth == 0 || areaHeight == 0 || outputWidth <= 0 || outputHeight <= 0) return DD_Rect{0, 0, 0, 0};
  double scale = std::min(static_cast<double>(outputWidth) / areaWidth, static_cast<double>(outputHeight) / areaHeight);
  if (!fill) scale = std::min(scale, 1.0);
  double x0 = (outputWidth - areaWidth * scale) / 2, y0 = (outputHeight - areaHeight * scale) / 2;
  DD_Rect place{static_cast<int32_t>(std::lround(x0 + inside.left * scale)),
                static_cast<int32_t>(std::lround(y0 + inside.top * scale)),
                static_cast<int32_t>(std::lround(x0 + inside.right * scale)),
                static_cast<int32_t>(std::lround(y0 + inside.bottom * scale))};
  return sharp ? DD_SharpPlace(place, blockWidth, blockHeight) : place;
}

DD_Rect DD_SharpPlace(const DD_Rect& place, uint32_t blockWidth, uint32_t blockHeight) {
  if (blockWidth == 0 || blockHeight == 0) return place;
  // Each frame pixel as many screen pixels wide and high as the largest whole factor that fits.
  int32_t width = place.right - place.left, height = place.bottom - place.top;
  int64_t factor = std::min(width / static_cast<int64_t>(blockWidth), height / static_cast<int64_t>(blockHeight));
  if (factor < 1) return place;
  auto w = static_cast<int32_t>(factor * blockWidth), h = static_cast<int32_t>(factor * blockHeight);
  int32_t left = place.left + (width - w) / 2, top = place.top + (height - h) / 2;
  return DD_Rect{left, top, left + w, top + h};
}

bool DD_ScreenLookSmooth() { return lookSmooth; }

void DD_SetScreenLook(bool fill, bool smooth) {
  lookFill = fill;
  lookSmooth = smooth;
  SYS_SetWindowPainter(&kPainter);
}

void DD_PresentOnMainThread(void*) {
  SYS_SetWindowPainter(&kPainter);
  if (!EnsureOutput()) return;
  if (g.output == Output::Surface) {
    PaintSurface(false);
    if (g.output == Output::Surface) return;
    if (!EnsureOutput()) return;  // the surface went: the renderer's turn
  }
  DD_WithPublishedScreen(Upload, nullptr);
  PaintRenderer();
}

void DD_RequestFullScreen(bool on) {
  fullScreenWanted = on;
  if (SYS_WindowExists()) SYS_PostToMainThread(FullScreenOnMainThread, nullptr);
}
