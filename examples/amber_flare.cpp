// amber_flare OUT: the example production's flare picture, a 64 x 64 32-bit
// TGA: a warm amber glow with a white core on black, fading to black before
// the edges. Integer arithmetic only, so every machine makes the same bytes.
#include "tools/tga_writer/tga_writer.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t kSize = 64;

// Brightness 0-255 of a glow falling off with the squared distance d2 (in
// texels squared) and gone at `reach`^2.
uint32_t Glow(uint32_t d2, uint32_t reach) {
  uint32_t limit = reach * reach;
  if (d2 >= limit) return 0;
  uint32_t left = limit - d2;  // 0 at the rim
  return 255 * left / limit * left / limit;
}

uint32_t Texel(uint32_t u, uint32_t v) {
  // Distance from the centre between texels 31 and 32, in half texels.
  int32_t dx = static_cast<int32_t>(2 * u) - 63, dy = static_cast<int32_t>(2 * v) - 63;
  uint32_t d2 = static_cast<uint32_t>(dx * dx + dy * dy) / 4;
  uint32_t core = Glow(d2, 9), halo = Glow(d2, 30);
  uint32_t red = halo + core > 255 ? 255 : halo + core;
  uint32_t green = halo * 3 / 5 + core;
  uint32_t blue = halo / 6 + core;
  if (green > 255) green = 255;
  if (blue > 255) blue = 255;
  return red << 16 | green << 8 | blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: amber_flare OUT.tga\n");
    return 2;
  }
  if (!TGAW_Write32(argv[1], kSize, kSize, Texel)) {
    std::fprintf(stderr, "amber_flare: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
