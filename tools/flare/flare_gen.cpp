// flaregen OUT: writes the flare picture of the Bezier flare scene as a
// 64 × 64 32-bit TGA file.
#include "tools/flare/flare_picture.h"
#include "tools/tga_writer/tga_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flaregen OUT.tga\n");
    return 2;
  }
  if (!TGAW_Write32(argv[1], FLAREPIC_SIZE, FLAREPIC_SIZE, FLAREPIC_Texel)) {
    std::fprintf(stderr, "flaregen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
