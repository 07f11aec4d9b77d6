// smokegen: draws the letters scene's smoke "lletres\fum.gif": 128 x 128
// densities (an 8-bit GIF of grey indices) that tile seamlessly in both
// directions. Fractal value noise on the 128-pixel torus, its coordinates
// warped by a second noise into wisps, then shaped so that gaps of clear air
// separate the denser curls (light rays need both to show as beams). The smoke
// stays thin (at most 75): a ray gathers about d^2 / 8 of light crossing smoke
// of density d near the light, and thicker smoke washes the whole band white.
// Integer arithmetic only, fixed seeds: the same bytes on every machine.
// With --size N (a multiple of 128) it draws the same smoke N pixels square
// for large frames, one octave of finer detail for every doubling.
//   smokegen OUT.gif [--size N]
#include "tools/gifwriter/gifwriter.h"
#include "tools/noise/noise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kBaseSize = 128;
int g_side = kBaseSize;  // the texture's side (set once by main)
int g_extraOctaves = 0;  // octaves below the 128-pixel texture's finest
constexpr int kDensest = 75;       // density of the thickest smoke
constexpr size_t kClearPercent = 20;  // share of clear air
constexpr int kBasePeriod = 4;      // lattice cells across the texture of the coarsest octave
constexpr int64_t kOne = NOISE_ONE;

// Fractal noise repeating across the texture: `period` lattice cells per side.
int64_t Fractal(int64_t x, int64_t y, int64_t period, int octaves, uint32_t seed) {
  return NOISE_Fractal(x, y, g_side * kOne / period, period, octaves, seed);
}

// The raw smoke field: fractal noise at coordinates bent by two slower noises.
std::vector<int64_t> Field() {
  std::vector<int64_t> field(static_cast<size_t>(g_side) * g_side);
  const int64_t kWarp = 22 * g_side / kBaseSize;  // pixels of bend at full swing
  for (int y = 0; y < g_side; ++y)
    for (int x = 0; x < g_side; ++x) {
      int64_t px = x * kOne, py = y * kOne;
      int64_t wx = (Fractal(px, py, 4, 3, 101) - 32768) * kWarp * 2;
      int64_t wy = (Fractal(px, py, 4, 3, 202) - 32768) * kWarp * 2;
      field[static_cast<size_t>(y * g_side + x)] = Fractal(px + wx, py + wy, kBasePeriod, 5 + g_extraOctaves, 303);
    }
  return field;
}

// Maps the field to densities: below the kClearPercent-th percentile clear air,
// then a rising curve up to kDensest at the 99.5th percentile.
std::vector<uint8_t> Shape(const std::vector<int64_t>& field) {
  std::vector<int64_t> sorted = field;
  std::sort(sorted.begin(), sorted.end());
  int64_t low = sorted[sorted.size() * kClearPercent / 100], high = sorted[sorted.size() * 995 / 1000];
  std::vector<uint8_t> out(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    int64_t t = std::clamp<int64_t>((field[i] - low) * 1024 / std::max<int64_t>(high - low, 1), 0, 1024);
    int64_t curve = (t + t * t / 1024) / 2;  // between straight and square: thin smoke is common
    out[i] = static_cast<uint8_t>(curve * kDensest / 1024);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "--size") {
    g_side = std::atoi(argv[3]);
    for (int side = kBaseSize; side < g_side; side *= 2) ++g_extraOctaves;
  }
  if ((argc != 2 && argc != 4) || g_side < kBaseSize || g_side > 4096 || g_side % kBaseSize != 0) {
    std::fprintf(stderr, "usage: smokegen OUT.gif [--size N]\n");
    return 2;
  }
  std::vector<uint8_t> smoke = Shape(Field());
  if (!GIFW_WriteGrey(argv[1], g_side, g_side, smoke)) {
    std::fprintf(stderr, "smokegen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
