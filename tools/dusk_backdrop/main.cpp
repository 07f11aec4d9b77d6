// dusk-backdrop: writes the cubes scenes' background "fons\fons2.jpg".
// Usage: dusk-backdrop OUTPUT [--wide WxH] (the wide picture for large frames)
#include "tools/dusk_backdrop/dusk_backdrop.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  int width = DUSK_WIDTH, height = DUSK_HEIGHT;
  bool wide = argc == 4 && std::string(argv[2]) == "--wide" && std::sscanf(argv[3], "%dx%d", &width, &height) == 2 &&
              width > 0 && height > 0 && width <= 8192 && height <= 8192;
  if (argc != 2 && !wide) {
    std::fprintf(stderr, "usage: dusk-backdrop OUTPUT [--wide WxH]\n");
    return 2;
  }
  std::string error;
  std::vector<uint32_t> pixels = wide ? DUSK_RenderWide(width, height) : DUSK_Render(width, height);
  if (!DUSK_WriteJpeg(pixels, width, height, DUSK_QUALITY, argv[1], &error)) {
    std::fprintf(stderr, "dusk-backdrop: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
