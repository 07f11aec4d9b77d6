// sketch-tune: writes a short looping tracker tune of our own (ProTracker
// format; the player recognises the format by its content) as the production's
// music until the soundtrack is composed.
//   sketch-tune OUT
#include "tools/modwriter/modwriter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A bass line on channel 0 and a melody on channel 1.
std::string Tune() {
  const int bass[4] = {428, 428, 381, 453};  // C-2, C-2, D-2, B-1
  const int melody[8] = {214, 190, 170, 160, 170, 190, 214, 254};
  std::vector<MODW_Cell> cells = {{0, 2, 0, 0xF, 5}};  // speed 5
  for (int row = 0; row < 64; row += 16) cells.push_back({row, 0, bass[row / 16], 0, 0});
  for (int row = 0; row < 64; row += 8) cells.push_back({row, 1, melody[row / 8], 0xC, 40});
  return MODW_Build("tavolen sketch", cells);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sketch-tune OUT\n");
    return 2;
  }
  std::string tune = Tune();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(tune.data(), static_cast<std::streamsize>(tune.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "sketch-tune: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
