// Flare picture: the sum of four radial layers, each a colour times an
// intensity, clamped and rounded per channel.
#include "tools/flare/flare_picture.h"

#include <cmath>

namespace {

struct Colour {
  double r, g, b;
};

constexpr double kCentre = (FLAREPIC_SIZE - 1) / 2.0;  // between the middle texels
constexpr double kRadius = FLAREPIC_SIZE / 2.0 - 1.0;  // black from here on

// Layer colours: white-hot core, blue-violet glow, lilac ring, pale blue rays.
constexpr Colour kCore{1.00, 0.97, 1.00};
constexpr Colour kGlow{0.50, 0.42, 1.00};
constexpr Colour kRing{0.75, 0.45, 1.00};
constexpr Colour kRays{0.62, 0.72, 1.00};

// (1 − x²)^k for |x| < 1, else 0: a bell that reaches 0 with a flat tangent.
double Bell(double x, int k) {
  double t = 1.0 - x * x;
  if (t <= 0.0) return 0.0;
  double p = 1.0;
  for (int i = 0; i < k; ++i) p *= t;
  return p;
}

// cos 4θ of the direction (x, y) from the centre, from the fourth power of x + iy.
double Cos4Theta(double x, double y, double d2) {
  double x2 = x * x, y2 = y * y;
  return (x2 * x2 - 6.0 * x2 * y2 + y2 * y2) / (d2 * d2);
}

// Intensities of the four layers at (x, y) from the centre, in texels.
void Layers(double x, double y, double* core, double* glow, double* ring, double* rays) {
  double d2 = x * x + y * y;
  double d = std::sqrt(d2);
  double rho = d / kRadius;      // 0 at the centre, 1 where black begins
  double window = Bell(rho, 2);  // every layer ends at the radius with a flat tangent
  *core = 0.85 * Bell(d / 12.0, 6);
  // A bright inner halo with a long tail, over a broad faint haze.
  *glow = (0.50 / (1.0 + d2 / 20.0) + 0.16 * Bell(rho, 2)) * window;
  *ring = 0.05 * Bell((rho - 0.70) / 0.14, 2);
  double along = d2 > 0.0 ? (1.0 + Cos4Theta(x, y, d2)) / 2.0 : 1.0;
  double sharp = along * along;
  sharp *= sharp;
  sharp *= sharp;  // eighth power: rays a few texels wide
  *rays = 0.35 * sharp * Bell(rho, 3);
}

// One channel: the clamped sum rounded to 0..255.
uint32_t Channel(double value) {
  if (value <= 0.0) return 0;
  if (value >= 1.0) return 255;
  return static_cast<uint32_t>(value * 255.0 + 0.5);
}

}  // namespace

uint32_t FLAREPIC_Texel(uint32_t u, uint32_t v) { return FLAREPIC_TexelAt(u - kCentre, v - kCentre); }

uint32_t FLAREPIC_LargeTexel(uint32_t u, uint32_t v, uint32_t size) {
  double perTexel = static_cast<double>(FLAREPIC_SIZE) / size;
  return FLAREPIC_TexelAt((u + 0.5) * perTexel - FLAREPIC_SIZE / 2.0, (v + 0.5) * perTexel - FLAREPIC_SIZE / 2.0);
}

uint32_t FLAREPIC_TexelAt(double x, double y) {
  double core, glow, ring, rays;
  Layers(x, y, &core, &glow, &ring, &rays);
  auto sum = [&](double Colour::*c) {
    return core * kCore.*c + glow * kGlow.*c + ring * kRing.*c + rays * kRays.*c;
  };
  return Channel(sum(&Colour::r)) << 16 | Channel(sum(&Colour::g)) << 8 | Channel(sum(&Colour::b));
}
