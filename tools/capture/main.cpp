// capture: plays the production on a frame clock into PNG, WAV, MP4 and frame
// hashes (README, "Capturing the production").
#include "tools/capture/capture.h"
#include "tools/capture/options.h"
#include "tools/capture/segments.h"

#include <cstdio>

int main(int argc, char** argv) {
  CAP_CatchInterrupts();  // before the outputs' probe files exist
  CAP_Options options;
  std::string error;
  switch (CAP_ParseOptions(argc, argv, &options, &error)) {
    case CAP_PARSE_HELP: std::fputs(CAP_UsageText(), stdout); return 0;
    case CAP_PARSE_ERROR: std::fprintf(stderr, "capture: %s\n", error.c_str()); return 2;
    case CAP_PARSE_OK: break;
  }
  if (!CAP_CheckOutputs(options, &error)) {
    std::fprintf(stderr, "capture: %s\n", error.c_str());
    return 2;
  }
  return options.segments > 1 ? CAP_RunSegments(options) : CAP_Run(options);
}
