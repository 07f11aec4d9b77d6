// lookcompare: compares two captures of the production section by section.
//   lookcompare --fps N --start S --sections DUMP REFERENCE_DIR CANDIDATE_DIR
// REFERENCE_DIR and CANDIDATE_DIR hold the PNG frames of `capture --png` at
// the same frame rate N (any frame sizes); DUMP is `guio dump` of the script;
// S is the video time at which the timeline started (the capture's last line
// says it). One line per section: frames, mean brightness of both, their
// ratio, near-black shares and their difference, the verdict. Status 0 when
// every section passes, 1 when one fails, 2 on bad usage or unreadable input.
#include "tools/lookcompare/look_compare.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The figures of every frame_NNNNNN.png in `folder`, by frame number; frames
// missing in the numbering get none (and end the list there).
bool MeasureFolder(const std::string& folder, std::vector<LOOKCMP_Frame>* frames, std::string* error) {
  std::map<uint64_t, std::string> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    std::string name = entry.path().filename().string();
    unsigned long long number = 0;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), "frame_%llu.%7s", &number, tail) == 2 && std::strcmp(tail, "png") == 0)
      files[number] = entry.path().string();
  }
  if (code) {
    *error = "cannot read the folder " + folder;
    return false;
  }
  uint64_t next = files.empty() ? 0 : files.begin()->first;
  frames->assign(next, LOOKCMP_Frame{});  // frames before the first written are taken as black
  for (auto& f : *frames) f.nearBlack = 1.0;
  for (const auto& [number, path] : files) {
    if (number != next) break;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
      *error = "cannot read " + path;
      return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      *error = "cannot decode " + path;
      png_image_free(&image);
      return false;
    }
    frames->push_back(LOOKCMP_Measure(rgb.data(), image.width, image.height));
    ++next;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: lookcompare --fps N --start S --sections DUMP REFERENCE_DIR CANDIDATE_DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double fps = 0, start = 0;
  std::string dumpFile, folders[2];
  int folderCount = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--fps" && i + 1 < argc) fps = std::atof(argv[++i]);
    else if (arg == "--start" && i + 1 < argc) start = std::atof(argv[++i]);
    else if (arg == "--sections" && i + 1 < argc) dumpFile = argv[++i];
    else if (folderCount < 2 && !arg.empty() && arg[0] != '-') folders[folderCount++] = arg;
    else return Usage();
  }
  if (!(fps > 0) || fps > 1000 || !(start >= 0) || dumpFile.empty() || folderCount != 2) return Usage();
  std::ifstream in(dumpFile);
  if (!in) {
    std::fprintf(stderr, "lookcompare: cannot read %s\n", dumpFile.c_str());
    return 2;
  }
  std::stringstream dump;
  dump << in.rdbuf();
  std::vector<LOOKCMP_Frame> sides[2];
  for (int k = 0; k < 2; ++k) {
    std::string error;
    if (!MeasureFolder(folders[k], &sides[k], &error)) {
      std::fprintf(stderr, "lookcompare: %s\n", error.c_str());
      return 2;
    }
  }
  std::vector<LOOKCMP_Row> rows = LOOKCMP_Compare(LOOKCMP_Sections(dump.str(), start), sides[0], sides[1], fps);
  std::printf("%-32s %6s %8s %8s %6s %7s %7s %7s %s\n", "section", "frames", "mean", "mean'", "ratio", "black%",
              "black'%", "points", "verdict");
  bool all = !rows.empty();
  for (const LOOKCMP_Row& r : rows) {
    std::printf("%-32s %6d %8.4f %8.4f %6.3f %7.1f %7.1f %+7.1f %s\n", r.section.name.c_str(), r.frames,
                r.reference.mean, r.candidate.mean, r.ratio, 100 * r.reference.nearBlack, 100 * r.candidate.nearBlack,
                r.blackPoints, r.pass ? "pass" : "FAIL");
    all = all && r.pass;
  }
  return all ? 0 : 1;
}
