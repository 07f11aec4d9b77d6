// The capture program's command line, checked completely before any work:
// frame rate, frame size, the span to write, the outputs and the encoder's
// settings.
// Depends on: tools/capture/video.h.
#pragma once
#include <cstdint>
#include <string>

#include "tools/capture/video.h"

constexpr uint32_t CAP_MAX_FPS = 1000;
constexpr uint32_t CAP_MAX_SIDE = 8192;
constexpr uint32_t CAP_MAX_SEGMENTS = 64;
constexpr uint32_t CAP_MAX_THREADS = 64;
constexpr uint64_t CAP_MAX_MICROSECONDS = uint64_t{1000000} * 1000000;  // a million seconds

struct CAP_Options {
  uint32_t fps = 60;
  uint32_t width = 400, height = 300;
  uint64_t fromMicroseconds = 0;
  bool hasTo = false;           // --to given; else up to the production's end
  uint64_t toMicroseconds = 0;
  std::string video;            // MP4 file (H.264 and AAC through ffmpeg)
  std::string preset = CAP_DEFAULT_PRESET;  // x264's speed against file size
  uint32_t crf = CAP_DEFAULT_CRF;           // x264's quality: 0 lossless, 51 worst
  bool mute = false;            // the video without its sound
  uint32_t segments = 1;        // processes drawing consecutive parts of the span (tools/capture/segments.h)
  std::string pngFolder;        // one PNG per frame
  std::string wav;              // the soundtrack of the span
  bool hash = false;            // frame number, time and SHA-256 per frame on standard output
  std::string contactSheet;     // one PNG of frames every `everyMicroseconds`
  uint64_t everyMicroseconds = 4000000;
  std::string profile;          // CSV: frame, timeline entry, microseconds of its routine
  std::string production;       // NAME: plays NAME.tdf with NAME.it ("" for the built-in dunor3)
  std::string look;             // the look meter's report of the production's timeline (tools/capture/look_meter.h)
  uint32_t threads = 0;         // threads of the full-frame passes: 0 as many as the frame gains from, 1 the drawing thread alone
};

enum CAP_ParseResult { CAP_PARSE_OK, CAP_PARSE_HELP, CAP_PARSE_ERROR };

// Reads the options (argv[1] on); on an error `error` says what is wrong.
// Accepts "--name value" and "--name=value".
CAP_ParseResult CAP_ParseOptions(int argc, char** argv, CAP_Options* options, std::string* error);
// Seconds as written ("12", "0.5", "169.25", at most six decimals) in
// microseconds; false for anything else or above CAP_MAX_MICROSECONDS.
bool CAP_ParseSeconds(const std::string& text, uint64_t* microseconds);
// True when an executable file `name` lies in a folder of the PATH.
bool CAP_ProgramOnPath(const std::string& name);
// Checks, before any frame, that the programs the outputs need are there
// (ffmpeg for --video) and that every output is a regular file that can be
// written (the PNG folder is made when missing), without leaving anything
// behind but that folder; false with the reason in `error`.
bool CAP_CheckOutputs(const CAP_Options& options, std::string* error);
// The usage text (--help).
const char* CAP_UsageText();
