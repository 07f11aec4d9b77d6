// Display layer, the window's side (main thread only): the published screen
// goes into one streaming texture of SDL's renderer and is drawn into the
// window's client area, in real pixels, scaled with its shape kept and black
// around it; full screen is the desktop's own mode, a smaller display mode
// being a screen of its own scaled onto the monitor.
#include "platform/display_local.h"
#include "platform/display_test_hooks.h"
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> lookFill{false}, lookSmooth{false}, fullScreenWanted{false};

// The renderer and texture of the window, and the last screen's geometry.
struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  bool shown = false;  // the texture holds a screen
  uint32_t areaWidth = 0, areaHeight = 0;
  DD_Rect inside{0, 0, 0, 0};
  bool fullScreen = false;
};
Presenter g;  // main thread only

void Release() {
  if (g.texture) SDL_DestroyTexture(g.texture);
  if (g.renderer) SDL_DestroyRenderer(g.renderer);
  g = {};
}

// True when the renderer's OpenGL draws on the processor (Mesa's llvmpipe,
// softpipe or swrast, as on virtual displays): SDL's own software renderer
// then does the same work for far less (it draws straight into the window's
// shared-memory image instead of through a second copy).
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

bool EnsureRenderer() {
  auto* window = static_cast<SDL_Window*>(SYS_WindowSdlHandle());
  if (!window) return false;
  if (g.renderer && g.window == window) return true;
  Release();
  g.renderer = SDL_CreateRenderer(window, -1, 0);
  if (g.renderer && OpenGlOnTheProcessor(g.renderer)) {
    SDL_DestroyRenderer(g.renderer);
    g.renderer = nullptr;
  }
  if (!g.renderer) g.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  g.window = window;
  return g.renderer != nullptr;
}

uint32_t SdlFormatOf(uint32_t bpp) {
  switch (bpp) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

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
  const uint8_t* from = screen.pixels->data() + screen.offset;
  if (screen.bpp == 32) {
    SDL_UpdateTexture(g.texture, nullptr, from, screen.pitch);
  } else {
    void* to = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g.texture, nullptr, &to, &pitch) != 0) return;
    if (screen.bpp == 8) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          static_cast<uint32_t*>(to)[static_cast<size_t>(y) * (pitch / 4) + x] =
              DD_LoadRgb(from + static_cast<size_t>(y) * screen.pitch + x, 8);
    } else {
      SDL_ConvertPixels(width, height, SdlFormatOf(screen.bpp), from, screen.pitch, SDL_PIXELFORMAT_RGB888, to,
                        pitch);
    }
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
void Paint() {
  if (!EnsureRenderer()) return;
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
  if (!sharp || blockWidth == 0 || blockHeight == 0) return place;
  // Sharp pixels: each as many screen pixels wide and high as the largest whole factor that fits.
  int32_t width = place.right - place.left, height = place.bottom - place.top;
  int64_t factor = std::min(width / static_cast<int64_t>(blockWidth), height / static_cast<int64_t>(blockHeight));
  if (factor < 1) return place;
  auto w = static_cast<int32_t>(factor * blockWidth), h = static_cast<int32_t>(factor * blockHeight);
  int32_t left = place.left + (width - w) / 2, top = place.top + (height - h) / 2;
  return DD_Rect{left, top, left + w, top + h};
}

void DD_SetScreenLook(bool fill, bool smooth) {
  lookFill = fill;
  lookSmooth = smooth;
  SYS_SetWindowPainter(&kPainter);
}

void DD_PresentOnMainThread(void*) {
  SYS_SetWindowPainter(&kPainter);
  if (!EnsureRenderer()) return;
  DD_WithPublishedScreen(Upload, nullptr);
  Paint();
}

void DD_RequestFullScreen(bool on) {
  fullScreenWanted = on;
  if (SYS_WindowExists()) SYS_PostToMainThread(FullScreenOnMainThread, nullptr);
}
