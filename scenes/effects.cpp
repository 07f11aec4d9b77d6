// Screen effects: one pass over the current view with integer arithmetic per byte.
#include "scenes/effects.h"
#include "guio/timeline.h"
#include "runtime/parallel.h"
#include "video/misc_shared.h"
#include "video/view.h"

#include <algorithm>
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

// Inverts the pixels of every second row, from row `first`; the pairs of
// rows shared by the worker pool.
void InvertRows(int32_t first) {
  if (!GBL_Bits || GBL_Width <= 0) return;
  PARALLEL_For(0, (GBL_Height - first + 1) / 2, 0, [first](int32_t a, int32_t b) {
    for (int32_t r = first + 2 * a; r < first + 2 * b && r < GBL_Height; r += 2) {
      uint32_t* row = GBL_Bits + static_cast<int64_t>(r) * GBL_Width;
      for (int32_t x = 0; x < GBL_Width; ++x) row[x] = ~row[x];
    }
  });
}

uint32_t PixelCount() { return GBL_Bits && GBL_Pixels > 0 ? static_cast<uint32_t>(GBL_Pixels) : 0; }

// Pixels of the frame in pieces of 4096 for the worker pool: piece k is [4096 k, 4096 (k + 1)).
constexpr uint32_t kPiece = 4096;
int32_t Pieces(uint32_t count) { return static_cast<int32_t>((count + kPiece - 1) / kPiece); }
uint32_t PieceEnd(uint32_t count, int32_t k) { return std::min<uint32_t>(static_cast<uint32_t>(k) * kPiece, count); }

// op(pixels, count) over the frame's pixels, the pieces on the pool's threads.
template <class Op>
void OverFrame(Op op) {
  uint32_t count = PixelCount();
  PARALLEL_For(0, Pieces(count), 0, [&](int32_t a, int32_t b) {
    uint32_t start = PieceEnd(count, a);
    op(GBL_Bits + start, PieceEnd(count, b) - start);
  });
}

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
  if (PixelCount()) MISC_Fill32Shared(GBL_Bits, 0, PixelCount());
}

void EFFECT_FadeABlanco(float f) {
  OverFrame([f](uint32_t* p, uint32_t n) { EFFECT_ScaleToWhite(f, p, n); });
}

void EFFECT_FadeDeBlanco(float f) {
  OverFrame([f](uint32_t* p, uint32_t n) { EFFECT_ScaleToWhite(1.0f - f, p, n); });
}

void EFFECT_FadeANegro(float f) {
  OverFrame([f](uint32_t* p, uint32_t n) { EFFECT_ScaleToBlack(1.0f - f, p, n); });
}

void EFFECT_FadeDeNegro(float f) {
  OverFrame([f](uint32_t* p, uint32_t n) { EFFECT_ScaleToBlack(f, p, n); });
}

void EFFECT_Xor(float) {
  OverFrame([](uint32_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) p[i] = ~p[i];
  });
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
