// imgconv: converts a picture the engine can load (JPEG, TGA, BMP, GIF) into a
// binary PPM or a PNG, loading it exactly as the engine does (IMAGE_Load at 32
// bits); `--bench INPUT` times the load instead.
// Depends on: image, platform (debug hooks, names), tools/imgconv (PNG writer).
#include "image/image.h"
#include "platform/sys.h"
#include "tools/imgconv/picture_writer.h"
#include "platform/names.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string logLines;

// Keeps the log's lines; they are printed when something fails.
void KeepLine(const char* text) { logLines += text; }

// Error boxes of a command-line tool go to the terminal.
void KeepBox(const char* text, const char* caption) {
  logLines += std::string(caption) + ": " + text;
  if (logLines.back() != '\n') logLines += '\n';
}

int Usage() {
  std::fprintf(stderr,
               "usage: imgconv INPUT OUTPUT     convert INPUT (.jpg .tga .bmp .gif) to OUTPUT (.ppm or .png)\n"
               "       imgconv --bench INPUT [RUNS]  print the median time of loading INPUT (default 21 runs)\n");
  return 2;
}

bool EndsWith(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && NAME_EqualIgnoringCase(text + n - m, suffix);
}

int Fail(const char* what) {
  std::fputs(logLines.c_str(), stderr);
  std::fprintf(stderr, "imgconv: %s\n", what);
  return 1;
}

int Convert(const char* input, const char* output) {
  bool png = EndsWith(output, ".png");
  if (!png && !EndsWith(output, ".ppm")) return Usage();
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
  SYS_SetMessageBoxHook(KeepBox);
  if (argc >= 3 && std::strcmp(argv[1], "--bench") == 0) {
    int runs = argc >= 4 ? std::atoi(argv[3]) : 21;
    return runs > 0 && argc <= 4 ? Bench(argv[2], runs) : Usage();
  }
  if (argc != 3 || argv[1][0] == '-') return Usage();
  return Convert(argv[1], argv[2]);
}
