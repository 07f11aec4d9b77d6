// Screen effects: one pass over the current view with integer arithmetic per byte.
#include "scenes/effects.h"
#include "guio/timeline.h"
#include "video/misc.h"
#include "video/view.h"

#include <cmath>

namespace {

constexpr EFFECT_Entry kEffects[] = {
    {"dunorNothing", EFFECT_Nothing},       {"dunorFadeABlanco", EFFECT_FadeABlanco},
    {"dunorFadeDeBlanco", EFFECT_FadeDeBlanco}, {"dunorFadeANegro", EFFECT_FadeANegro},
    {"dunorFadeDeNegro", EFFECT_FadeDeNegro}, {"dunorXor", EFFECT_Xor},
    {"dunorXorPar", EFFECT_XorPar},         {"dunorXorImPar", EFFECT_XorImPar},
};

// The three colour bytes of p, each scaled by k / 256 (k at most 255); the top
// byte is dropped. Red and blue share one product: neither can reach the other.
uint32_t ScaleColours(uint32_t p, uint32_t k) {
  uint32_t redBlue = (((p & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
  uint32_t green = (((p & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
  return redBlue | green;
}

// Inverts the pixels of every second row, from row `first`.
void InvertRows(int32_t first) {
  if (!GBL_Bits || GBL_Width <= 0) return;
  for (int32_t r = first; r < GBL_Height; r += 2) {
    uint32_t* row = GBL_Bits + static_cast<int64_t>(r) * GBL_Width;
    for (int32_t x = 0; x < GBL_Width; ++x) row[x] = ~row[x];
  }
}

uint32_t PixelCount() { return GBL_Bits && GBL_Pixels > 0 ? static_cast<uint32_t>(GBL_Pixels) : 0; }

}  // namespace

uint32_t EFFECT_Level(float g) {
  if (g > 1.0f) return 255;
  if (g < 0.0f || std::isnan(g)) return 0;
  return static_cast<uint32_t>(std::nearbyint(static_cast<double>(g) * 255.0));
}

void EFFECT_ScaleToBlack(float g, uint32_t* pixels, uint32_t count) {
  uint32_t k = EFFECT_Level(g);
  for (size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0xFF000000u) | ScaleColours(pixels[i], k);
}

void EFFECT_ScaleToWhite(float g, uint32_t* pixels, uint32_t count) {
  uint32_t k = EFFECT_Level(g);
  for (size_t i = 0; i < count; ++i) {
    uint32_t q = ~pixels[i];
    pixels[i] += (q & 0xFF000000u) | ScaleColours(q, k);
  }
}

void EFFECT_Nothing(float) {
  if (PixelCount()) MISC_Fill32(GBL_Bits, 0, PixelCount());
}

void EFFECT_FadeABlanco(float f) {
  if (PixelCount()) EFFECT_ScaleToWhite(f, GBL_Bits, PixelCount());
}

void EFFECT_FadeDeBlanco(float f) {
  if (PixelCount()) EFFECT_ScaleToWhite(1.0f - f, GBL_Bits, PixelCount());
}

void EFFECT_FadeANegro(float f) {
  if (PixelCount()) EFFECT_ScaleToBlack(1.0f - f, GBL_Bits, PixelCount());
}

void EFFECT_FadeDeNegro(float f) {
  if (PixelCount()) EFFECT_ScaleToBlack(f, GBL_Bits, PixelCount());
}

void EFFECT_Xor(float) {
  uint32_t count = PixelCount();
  for (uint32_t i = 0; i < count; ++i) GBL_Bits[i] = ~GBL_Bits[i];
}

void EFFECT_XorPar(float) { InvertRows(0); }

void EFFECT_XorImPar(float) { InvertRows(1); }

const EFFECT_Entry* EFFECT_List(uint32_t* count) {
  if (count) *count = sizeof(kEffects) / sizeof(kEffects[0]);
  return kEffects;
}

void EFFECT_Register() {
  for (const EFFECT_Entry& effect : kEffects) GUIO_AddPublicFunction(effect.callback, effect.name);
}
