// imgconv: converts a picture the engine can load (JPEG, TGA, BMP, GIF) into a
// binary PPM or a PNG, loading it exactly as the engine does (IMAGE_Load at 32
// bits); `--bench INPUT` times the load instead.
// Depends on: image, platform (debug hooks, names), tools/imgconv (PNG writer).
#include "image/image.h"
#include "platform/sys.h"
#include "tools/imgconv/picture_writer.h"
#include "tools/tool_report.h"
#include "platform/names.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: imgconv INPUT OUTPUT          convert INPUT (.jpg .tga .bmp .gif) to OUTPUT (.ppm or .png)\n"
    "       imgconv --bench INPUT [RUNS]  print the median time of loading INPUT (default 21 runs)\n";

std::string logLines;

// Keeps the readers' ordinary log lines (they say why a load failed); error
// lines are left out, their boxes are printed as they come.
void KeepLine(const char* text) {
  if (std::strncmp(text, "ERROR - ", 8) != 0) logLines += text;
}

int Usage(const std::string& problem) { return TOOL_UsageError("imgconv", problem, kUsage); }

bool EndsWith(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && NAME_EqualIgnoringCase(text + n - m, suffix);
}

// The readers' log, then the step that failed (their error boxes are already
// printed, once each).
int Fail(const char* what) {
  std::fputs(logLines.c_str(), stderr);
  std::fprintf(stderr, "imgconv: %s\n", what);
  return 1;
}

int Convert(const char* input, const char* output) {
  bool png = EndsWith(output, ".png");
  if (!png && !EndsWith(output, ".ppm")) return Usage(std::string("OUTPUT must end in .png or .ppm: ") + output);
  TImage* image = IMAGE_Load(input, 32, false);
  if (!image) return Fail((std::string("cannot load ") + input).c_str());
  std::string problem;
  bool ok = png ? PICTURE_WritePng(*image, output, &problem) : PICTURE_WritePpm(*image, output, &problem);
  std::printf("%s: %d x %d -> %s\n", input, image->width, image->height, output);
  IMAGE_Free(image);
  return ok ? 0 : Fail(problem.c_str());
}

int Bench(const char* input, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    logLines.clear();
    auto start = std::chrono::steady_clock::now();
    TImage* image = IMAGE_Load(input, 32, false);
    auto end = std::chrono::steady_clock::now();
    if (!image) return Fail((std::string("cannot load ") + input).c_str());
    IMAGE_Free(image);
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: median load time %.3f ms over %d runs (min %.3f ms)\n", input, times[times.size() / 2], runs,
              times.front());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SYS_SetDebugHook(KeepLine);
  TOOL_PrintErrorBoxes("imgconv");
  if (argc == 2 && TOOL_AsksForHelp(argv[1])) return TOOL_Help(kUsage);
  if (argc >= 3 && std::strcmp(argv[1], "--bench") == 0) {
    int runs = argc >= 4 ? std::atoi(argv[3]) : 21;
    return runs > 0 && argc <= 4 ? Bench(argv[2], runs) : Usage("RUNS must be a whole number above 0");
  }
  if (argc != 3) return Usage(argc < 3 ? "" : "too many arguments");
  if (argv[1][0] == '-') return Usage(std::string("unknown option \"") + argv[1] + "\"");
  return Convert(argv[1], argv[2]);
}
