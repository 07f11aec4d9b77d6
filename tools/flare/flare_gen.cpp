// flaregen OUT [--size N]: writes the flare picture of the Bezier flare scene
// as a 64 × 64 32-bit TGA file, or the same picture N × N for large frames.
#include "tools/flare/flare_picture.h"
#include "tools/tga_writer/tga_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  uint32_t size = argc == 4 && std::string(argv[2]) == "--size" ? static_cast<uint32_t>(std::atoi(argv[3])) : 0;
  if (argc != 2 && (size < FLAREPIC_SIZE || size > 4096)) {
    std::fprintf(stderr, "usage: flaregen OUT.tga [--size N]\n");
    return 2;
  }
  bool written = size ? TGAW_Write32(argv[1], size, size,
                                     [size](uint32_t u, uint32_t v) { return FLAREPIC_LargeTexel(u, v, size); })
                      : TGAW_Write32(argv[1], FLAREPIC_SIZE, FLAREPIC_SIZE, FLAREPIC_Texel);
  if (!written) {
    std::fprintf(stderr, "flaregen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
