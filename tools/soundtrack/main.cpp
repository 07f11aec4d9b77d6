// soundtrack: writes the production's music, "dunor3.it", to the file named on
// the command line. Deterministic: the same source gives the same bytes.
#include "tools/itwriter/itwriter.h"
#include "tools/soundtrack/song.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundtrack OUTPUT.it\n");
    return 2;
  }
  ITW_Module module;
  std::string error;
  std::vector<uint8_t> bytes;
  if (!SONG_Build(&module, &error) || !ITW_Build(module, &bytes, &error)) {
    std::fprintf(stderr, "soundtrack: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "soundtrack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
