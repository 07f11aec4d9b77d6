// Value noise.
#include "tools/noise/noise.h"

namespace {

// 3t^2 - 2t^3 for t in [0, 1] (16.16).
int64_t Smooth(int64_t t) { return ((t * t) >> 16) * (3 * NOISE_ONE - 2 * t) >> 16; }

// The % operator keeps the sign of v, so adding m and reducing again brings negative coordinates
// into [0, m): with m = 8, -1 becomes 7.
int64_t Wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

}  // namespace

uint32_t NOISE_Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

int64_t NOISE_Value(int64_t x, int64_t y, int64_t cell, int64_t period, uint32_t seed) {
  int64_t span = cell * period;
  x = Wrap(x, span);
  y = Wrap(y, span);
  int64_t gx = x / cell, gy = y / cell;
  int64_t fx = Smooth((x % cell) * NOISE_ONE / cell), fy = Smooth((y % cell) * NOISE_ONE / cell);
  // The right and lower neighbours can have index `period`; the modulo turns it into 0, so
  // opposite edges share lattice values and the noise tiles without a seam.
  auto at = [&](int64_t i, int64_t j) {
    return static_cast<int64_t>(
        NOISE_Hash(static_cast<uint32_t>(i % period), static_cast<uint32_t>(j % period), seed) & 0xFFFF);
  };
  int64_t top = at(gx, gy) * (NOISE_ONE - fx) + at(gx + 1, gy) * fx;
  int64_t bottom = at(gx, gy + 1) * (NOISE_ONE - fx) + at(gx + 1, gy + 1) * fx;
  return ((top >> 16) * (NOISE_ONE - fy) + (bottom >> 16) * fy) >> 16;
}

int64_t NOISE_Fractal(int64_t x, int64_t y, int64_t cell, int64_t period, int octaves, uint32_t seed) {
  int64_t sum = 0, weight = 0, amplitude = 256;
  for (int o = 0; o < octaves && cell >= 2; ++o, cell /= 2, period *= 2, amplitude /= 2) {
    // Halving an even cell while doubling the period keeps the span, so the octaves tile together.
    // The shifted seed gives each octave its own lattice.
    sum += NOISE_Value(x, y, cell, period, seed + static_cast<uint32_t>(o) * 7919u) * amplitude;
    weight += amplitude;
  }
  return weight ? sum / weight : 0;
}
