// dusk-backdrop: writes the cubes scenes' background "fons\fons2.jpg".
// Usage: dusk-backdrop OUTPUT
#include "tools/dusk_backdrop/dusk_backdrop.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dusk-backdrop OUTPUT\n");
    return 2;
  }
  std::string error;
  if (!DUSK_WriteJpeg(DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT), DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY, argv[1], &error)) {
    std::fprintf(stderr, "dusk-backdrop: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
