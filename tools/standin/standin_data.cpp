// standin-data: writes the stand-in production data into a folder: the music
// "dunor3.it" (a small tracker tune of our own, in ProTracker format; the
// player recognises the format by its content) and the archive "dunor3.tdf"
// holding the script "dunor3.tgf" that plays the screen effects. `make run`
// calls it once for its run folder.
#include "tools/archive_writer.h"
#include "tools/modwriter/modwriter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kScript =
    "Version 2.0;\n"
    "// Stand-in timeline: the screen effects over a moving pattern, music fading at the end.\n"
    "GUIO_AppendBaseSequence(dunorSTANDIN_Pattern,12.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorFadeDeNegro,1,0.0,1.5,0,0);\n"
    "GUIO_InsertLayerSequence(dunorXorPar,1,3.0,1.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorXorImPar,1,4.0,1.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorXor,1,5.0,1.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorFadeABlanco,1,6.5,1.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorFadeDeBlanco,1,7.5,1.0,0,0);\n"
    "GUIO_InsertAction(GetVolumen,9.0);\n"
    "GUIO_InsertLayerSequence(VolumenDown,2,9.0,3.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorFadeANegro,1,10.5,1.5,0,0);\n"
    "GUIO_End 0\n";

// A short looping tune: a bass line on channel 0 and a melody on channel 1.
std::string Tune() {
  const int bass[4] = {428, 428, 381, 453};  // C-2, C-2, D-2, B-1
  const int melody[8] = {214, 190, 170, 160, 170, 190, 214, 254};
  std::vector<MODW_Cell> cells = {{0, 2, 0, 0xF, 5}};  // speed 5
  for (int row = 0; row < 64; row += 16) cells.push_back({row, 0, bass[row / 16], 0, 0});
  for (int row = 0; row < 64; row += 8) cells.push_back({row, 1, melody[row / 8], 0xC, 40});
  return MODW_Build("tavolen stand-in", cells);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: standin-data FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  std::string script = kScript;
  std::vector<uint8_t> archive;
  std::string error;
  if (!PACK_BuildArchive({{"dunor3.tgf", std::vector<uint8_t>(script.begin(), script.end())}}, false, &archive,
                         &error)) {
    std::fprintf(stderr, "standin-data: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(folder + "/dunor3.it", Tune()) ||
      !WriteFile(folder + "/dunor3.tdf", std::string(archive.begin(), archive.end()))) {
    std::fprintf(stderr, "standin-data: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
