// Display layer: the device context, text in DejaVu Sans (SDL2_ttf, one
// font object per thread) and rectangles, drawn on a surface's memory.
#include "platform/display_local.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <mutex>

// Hands out a heap object that holds a surface, by plain pointer and without owning it, and a text
// colour, then draws through it into the surface's pixels. Text is first rendered to a glyph mask,
// whose set pixels are stored in the surface's own format; rectangles and their outlines all
// become plain fills. Drawing belongs between getting the context and releasing it, since the
// release deletes it.
struct DD_DC {
  DD_Surface* surface = nullptr;
  uint32_t textColour = 0;
};

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 12;

struct ThreadFont {
  TTF_Font* font = nullptr;
  bool tried = false;
  ~ThreadFont() {
    if (font) TTF_CloseFont(font);
  }
};

// TTF_Init runs once for the process, but each thread opens its own font on first use. A failed
// open is remembered in tried, so later calls return null without another attempt.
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

}  // namespace

int32_t DD_GetDC(DD_Surface* surface, DD_DC** out) {
  int32_t code;
  if (!DD_IsLive(surface) || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Comes before the lost check, so an injected code wins over DDERR_SURFACELOST.
  if (DD_Injected(DD_Op::GetDC, &code)) return code;
  if (surface->lost) return DDERR_SURFACELOST;
  *out = new DD_DC;
  (*out)->surface = surface;
  return DD_OK;
}

int32_t DD_ReleaseDC(DD_Surface* surface, DD_DC* dc) {
  int32_t code;
  // Deleted before the checks, so the context is gone even when an error is returned.
  delete dc;
  if (!DD_IsLive(surface)) return DDERR_INVALIDPARAMS;
  if (DD_Injected(DD_Op::ReleaseDC, &code)) return code;
  return surface->lost ? DDERR_SURFACELOST : DD_OK;
}

void DD_DCSetTextColor(DD_DC* dc, uint32_t colorref) {
  if (dc) dc->textColour = colorref;
}

void DD_DCTextOut(DD_DC* dc, int32_t x, int32_t y, const char* text) {
  TTF_Font* font = Font();
  if (!dc || !text || !text[0] || !font) return;
  // Solid glyph pixels are palette indices with 0 as background, so this white never reaches the
  // surface.
  SDL_Color colour{255, 255, 255, 255};
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, text, colour);
  if (!glyphs) return;
  DD_Surface* surface = dc->surface;
  uint32_t value = DD_PackColorref(surface->bpp, dc->textColour), size = DD_BytesPerPixel(surface->bpp);
  DD_Rect area{x, y, x + glyphs->w, y + glyphs->h};
  uint8_t* memory = DD_WritablePixels(surface, &area, nullptr);
  SDL_LockSurface(glyphs);
  for (int gy = 0; gy < glyphs->h; ++gy) {
    int32_t sy = y + gy;
    // With y = -3, glyph rows 0 to 2 are skipped and row 3 lands on surface row 0.
    if (sy < 0 || sy >= static_cast<int32_t>(surface->height)) continue;
    const auto* source = static_cast<const uint8_t*>(glyphs->pixels) + gy * glyphs->pitch;
    uint8_t* row = memory + static_cast<size_t>(sy) * surface->pitch;
    for (int gx = 0; gx < glyphs->w; ++gx) {
      int32_t sx = x + gx;
      if (source[gx] && sx >= 0 && sx < static_cast<int32_t>(surface->width))
        DD_StorePixel(row + sx * size, surface->bpp, value);
    }
  }
  SDL_UnlockSurface(glyphs);
  SDL_FreeSurface(glyphs);
}

void DD_DCFillRect(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colorref) {
  if (dc) DD_FillRect(dc->surface, left, top, right, bottom, DD_PackColorref(dc->surface->bpp, colorref));
}

void DD_DCRectangle(DD_DC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t pen,
                    int32_t fill) {
  if (!dc || right <= left || bottom <= top) return;
  // Filled first, so that the pen's edges stay on top.
  if (fill != DD_NO_COLOUR) DD_DCFillRect(dc, left, top, right, bottom, static_cast<uint32_t>(fill));
  if (pen == DD_NO_COLOUR) return;
  uint32_t colour = static_cast<uint32_t>(pen);
  DD_DCFillRect(dc, left, top, right, top + 1, colour);
  DD_DCFillRect(dc, left, bottom - 1, right, bottom, colour);
  DD_DCFillRect(dc, left, top, left + 1, bottom, colour);
  // Right is exclusive: with right = 20 this edge is column 19.
  DD_DCFillRect(dc, right - 1, top, right, bottom, colour);
}
