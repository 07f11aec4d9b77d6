// Command line of the capture program.
#include "tools/capture/options.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Accepts plain decimal digits and nothing else, so a sign, a space or an empty string fails. The
// cap of 19 characters comes before the arithmetic: the largest such number, 9999999999999999999,
// still fits in 64 bits, so the loop cannot overflow. Leading zeros count towards the 19. `*value`
// keeps its old content on failure.
bool ParseWhole(const std::string& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > limit) return false;
  *value = number;
  return true;
}

// Splits at the first x of either case: "400x300" gives 400 and 300, while in "4x3x2" the second x
// lands in the height and fails as a non-digit. The UINT32_MAX limits make the casts lossless. A
// side of 0 passes here; the caller checks the range.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  size_t x = text.find_first_of("xX");
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), UINT32_MAX, &w) ||
      !ParseWhole(text.substr(x + 1), UINT32_MAX, &h))
    return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

// A file the program may write: a file that exists and opens for writing
// (left as it is), or a new file that can be made in its folder (removed again).
bool Writable(const std::string& path, const char* what, std::string* error) {
  std::error_code code;
  if (fs::is_directory(path, code)) {
    *error = std::string(what) + " " + path + " is a folder";
    return false;
  }
  // Must be asked before the open, which itself creates a missing file. The answer picks the open
  // mode and later decides whether the file is removed.
  bool existed = fs::exists(path, code);
  // Only regular files: a FIFO would hold the capture before its first frame.
  std::string reason;
  // "r+b" opens an existing file without emptying it; "wb" would destroy an earlier output even if
  // the capture then stopped on another check.
  std::FILE* file = FILES_Open(path.c_str(), existed ? "r+b" : "wb", &reason);
  if (!file) {
    *error = std::string("cannot write ") + what + " " + path + ": " + reason;
    return false;
  }
  std::fclose(file);
  // Removes just the file this probe created, never one that was there before.
  if (!existed) fs::remove(path, code);
  return true;
}

// Makes the folder and any missing parents, then tries a real file in it, because a folder that
// exists may still refuse new files. The folder stays even when a later check fails.
bool PngFolderWritable(const std::string& folder, std::string* error) {
  std::error_code code, made;
  // The making's error goes into its own variable, since the is_directory test below resets
  // `code`. Success is judged by that test and not by the return value, which is false for a
  // folder that was already there.
  fs::create_directories(folder, made);
  if (!fs::is_directory(folder, code)) {
    // The reason is the making's ("Read-only file system"), not the test's.
    if (made) code = made;
    *error = "cannot make the PNG folder " + folder + (code ? ": " + code.message() : "");
    return false;
  }
  // Named for this process: the parts of a segmented capture probe the one folder at once.
  return Writable((fs::path(folder) / (".capture-probe-" + std::to_string(SYS_ProcessId()))).string(), "the PNG folder",
                  error);
}

// A cursor over argv together with the option being read. `index` is the next unread word and
// starts at 1, after the program's name. Split must run before TakeValue, which relies on the name
// and the inline flag it sets.
struct Parser {
  int argc = 0;
  char** argv = nullptr;
  int index = 1;
  std::string name, value;
  bool hasInlineValue = false;

  // The next option's name (and its "=value", when written so).
  void Split(const std::string& word) {
    size_t equals = word.find('=');
    // Just words starting with "--" are cut, and at their first equals sign, so a value may hold
    // more of them: "--video=a=b.mp4" gives the name "--video" and the value "a=b.mp4". "--wav="
    // counts as having an inline value, an empty one.
    hasInlineValue = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
    name = hasInlineValue ? word.substr(0, equals) : word;
    value = hasInlineValue ? word.substr(equals + 1) : std::string();
  }
  // Uses the inline value if there is one, else consumes the next word, whatever it looks like: in
  // "--video --hash" the file name is "--hash". Advancing `index` here keeps the caller's loop
  // from reading the value as an option.
  bool TakeValue(std::string* error) {
    if (hasInlineValue) return true;
    if (index >= argc) {
      *error = name + " needs a value";
      return false;
    }
    value = argv[index++];
    return true;
  }
};

// Expects one of the six names the caller classes as numbers. The three times share the code at
// the end, where a name other than --from and --to is taken for --every, so a new numeric option
// needs its own branch above that.
bool ApplyNumberOption(const Parser& p, CAP_Options* options, std::string* error) {
  if (p.name == "--fps") {
    uint64_t fps = 0;
    // ParseWhole checks the upper limit alone, so zero is refused separately; the rate is a
    // divisor in later time calculations.
    if (!ParseWhole(p.value, CAP_MAX_FPS, &fps) || fps == 0) {
      *error = "--fps must be a whole number of frames per second from 1 to " + std::to_string(CAP_MAX_FPS) +
               " (got \"" + p.value + "\")";
      return false;
    }
    options->fps = static_cast<uint32_t>(fps);
    return true;
  }
  if (p.name == "--threads") {
    uint64_t threads = 0;
    // Zero is allowed here, unlike for --fps, because it asks for an automatic choice.
    if (!ParseWhole(p.value, CAP_MAX_THREADS, &threads)) {
      *error = "--threads must be a whole number from 0 (as many as the frame gains from) to " + std::to_string(CAP_MAX_THREADS) +
               " (got \"" + p.value + "\")";
      return false;
    }
    options->threads = static_cast<uint32_t>(threads);
    return true;
  }
  if (p.name == "--size") {
    // The sides go straight into the options and are range-checked afterwards, so a refused size
    // can remain there. The caller must not use the options after a false return.
    if (!ParseSize(p.value, &options->width, &options->height) || options->width == 0 || options->height == 0 ||
        options->width > CAP_MAX_SIDE || options->height > CAP_MAX_SIDE) {
      *error = "--size must be WIDTHxHEIGHT with each side from 1 to " + std::to_string(CAP_MAX_SIDE) + " (got \"" +
               p.value + "\")";
      return false;
    }
    return true;
  }
  uint64_t* target = p.name == "--from" ? &options->fromMicroseconds
                     : p.name == "--to" ? &options->toMicroseconds
                                        : &options->everyMicroseconds;
  if (!CAP_ParseSeconds(p.value, target)) {
    *error = p.name + " must be a time in seconds such as 12 or 61.44 (got \"" + p.value + "\")";
    return false;
  }
  // A flag of its own is needed because 0 is a possible value: "--to 0" must reach the check
  // against --from, not pass for "no end given".
  if (p.name == "--to") options->hasTo = true;
  // The smallest interval accepted is 0.000001, one microsecond. Zero would never move on to a
  // next frame time.
  if (p.name == "--every" && *target == 0) {
    *error = "--every must be more than 0 seconds";
    return false;
  }
  return true;
}

// --preset and --crf: the encoder's choices.
bool ApplyEncoderOption(const Parser& p, CAP_Options* options, std::string* error) {
  if (p.name == "--preset") {
    if (!CAP_IsPreset(p.value)) {
      *error = "--preset must be one of x264's: ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, "
               "veryslow, placebo (got \"" + p.value + "\")";
      return false;
    }
    options->preset = p.value;
    return true;
  }
  // Handled beside the encoder's options but not counted as one of them, so it can be used without
  // --video.
  if (p.name == "--segments") {
    uint64_t segments = 0;
    if (!ParseWhole(p.value, CAP_MAX_SEGMENTS, &segments) || segments == 0) {
      *error = "--segments must be a whole number from 1 to " + std::to_string(CAP_MAX_SEGMENTS) + " (got \"" +
               p.value + "\")";
      return false;
    }
    options->segments = static_cast<uint32_t>(segments);
    return true;
  }
  // What is left is --crf. Its 0 is a valid value, so there is no test for zero as with
  // --segments.
  uint64_t crf = 0;
  if (!ParseWhole(p.value, CAP_MAX_CRF, &crf)) {
    *error = "--crf must be a whole number from 0 (lossless) to " + std::to_string(CAP_MAX_CRF) + " (got \"" +
             p.value + "\")";
    return false;
  }
  options->crf = static_cast<uint32_t>(crf);
  return true;
}

// Runs after the last word is read, so the order of options on the command line does not matter.
// The two flags are passed in because --every, --preset and --crf have defaults: the options alone
// cannot tell a default from the same value typed by the user.
bool CheckCombination(const CAP_Options& options, bool everyGiven, bool encoderGiven, std::string* error) {
  // Equal times are refused too, since the end is exclusive and the span would be empty. Without
  // --to the end is not known yet and nothing is compared.
  if (options.hasTo && options.toMicroseconds <= options.fromMicroseconds) {
    *error = "--from must come before --to";
    return false;
  }
  if (everyGiven && options.contactSheet.empty()) {
    *error = "--every needs --contact-sheet";
    return false;
  }
  if (encoderGiven && options.video.empty()) {
    *error = "--preset and --crf need --video";
    return false;
  }
  if (options.mute && options.video.empty()) {
    *error = "--mute needs --video";
    return false;
  }
  // CAP_RunSegments hands its parts the video, WAV, hash and PNG outputs and no others, so the
  // rest would be silently dropped. "--segments 1" passes with every output because main then runs
  // the ordinary capture.
  if (options.segments > 1 && (!options.contactSheet.empty() || !options.look.empty() || !options.profile.empty())) {
    *error = "--segments works with --video, --wav, --hash and --png only";
    return false;
  }
  // A new output option must be added to this list, or using it alone would be refused.
  if (options.video.empty() && options.pngFolder.empty() && options.wav.empty() && !options.hash &&
      options.contactSheet.empty() && options.profile.empty() && options.look.empty()) {
    *error = "nothing to write: give --video, --png, --wav, --hash, --contact-sheet, --look or --profile";
    return false;
  }
  return true;
}

}  // namespace

// Works in whole numbers, so no decimal is lost to floating point. "61.44" gives 61 seconds and
// the part 44, which is padded to 440000, in total 61440000. Digits are needed on both sides of a
// point: "5." and ".5" both fail. `*microseconds` is set on success only.
bool CAP_ParseSeconds(const std::string& text, uint64_t* microseconds) {
  size_t point = text.find('.');
  // Without a point, `point` is npos and substr returns the entire text as the whole seconds. A
  // second point, as in "1.2.3", ends up in the fraction and fails there as a non-digit.
  std::string whole = text.substr(0, point), fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (point != std::string::npos && fraction.empty()) return false;
  if (fraction.size() > 6) return false;
  uint64_t seconds = 0, part = 0;
  // Limiting the seconds to 1000000 first keeps the multiplication below far from overflow.
  if (!ParseWhole(whole, CAP_MAX_MICROSECONDS / 1000000, &seconds)) return false;
  if (!fraction.empty() && !ParseWhole(fraction, 999999, &part)) return false;
  // Scales by the number of digits written: "5" is multiplied by ten five times to 500000, while
  // "000005" stays 5.
  for (size_t i = fraction.size(); i < 6; ++i) part *= 10;
  uint64_t total = seconds * 1000000 + part;
  // Still needed after the limit on whole seconds: "1000000.5" passes that one and exceeds the
  // maximum only with its fraction.
  if (total > CAP_MAX_MICROSECONDS) return false;
  *microseconds = total;
  return true;
}

// One pass over the words: each is split, classed as a flag, text, encoder or number option, given
// its value and stored at once. A repeated option overwrites the earlier one. The first error ends
// the pass and leaves the options partly filled, so they are usable only after CAP_PARSE_OK.
CAP_ParseResult CAP_ParseOptions(int argc, char** argv, CAP_Options* options, std::string* error) {
  Parser p;
  p.argc = argc;
  p.argv = argv;
  bool everyGiven = false, encoderGiven = false;
  while (p.index < argc) {
    p.Split(argv[p.index++]);
    // Returns at once, so mistakes after --help go unreported, while one before it has already
    // ended the parse.
    if (p.name == "--help" || p.name == "-h") return CAP_PARSE_HELP;
    // The flags take no value: "--hash=1" skips this branch, matches no list below and is reported
    // as an unknown option.
    if (p.name == "--hash" && !p.hasInlineValue) {
      options->hash = true;
      continue;
    }
    if (p.name == "--mute" && !p.hasInlineValue) {
      options->mute = true;
      continue;
    }
    // Points at the field to fill, which lets all the text options share one path; null means the
    // name is not a text option.
    std::string* text = p.name == "--video" ? &options->video
                        : p.name == "--png" ? &options->pngFolder
                        : p.name == "--wav" ? &options->wav
                        : p.name == "--contact-sheet" ? &options->contactSheet
                        : p.name == "--profile" ? &options->profile
                        : p.name == "--production" ? &options->production
                        : p.name == "--look" ? &options->look
                                                      : nullptr;
    bool number = p.name == "--fps" || p.name == "--size" || p.name == "--from" || p.name == "--to" ||
                  p.name == "--every" || p.name == "--threads";
    bool encoder = p.name == "--preset" || p.name == "--crf" || p.name == "--segments";
    if (!text && !number && !encoder) {
      *error = "unknown option \"" + p.name + "\" (capture --help lists the options)";
      return CAP_PARSE_ERROR;
    }
    if (!p.TakeValue(error)) return CAP_PARSE_ERROR;
    if (text) {
      // An empty string in these fields means "not given", so "--video=" would otherwise be
      // ignored without a word.
      if (p.value.empty()) {
        *error = p.name + " needs a file name";
        return CAP_PARSE_ERROR;
      }
      // The name gets its extensions added and is looked up in the working folder, so either kind
      // of slash is refused.
      if (text == &options->production && (p.value.size() > 200 || p.value.find_first_of("/\\") != std::string::npos)) {
        *error = "--production takes a name of at most 200 characters without folders (got \"" + p.value + "\")";
        return CAP_PARSE_ERROR;
      }
      *text = p.value;
      continue;
    }
    if (encoder) {
      // Remembers --preset and --crf for CheckCombination, which demands --video with them;
      // --segments is left out because it also works with other outputs.
      encoderGiven |= p.name != "--segments";
      if (!ApplyEncoderOption(p, options, error)) return CAP_PARSE_ERROR;
      continue;
    }
    everyGiven |= p.name == "--every";
    if (!ApplyNumberOption(p, options, error)) return CAP_PARSE_ERROR;
  }
  return CheckCombination(*options, everyGiven, encoderGiven, error) ? CAP_PARSE_OK : CAP_PARSE_ERROR;
}

// Walks the colon-separated PATH and stops at the first match. An unset PATH is treated as an
// empty one, which leaves the current folder to look in.
bool CAP_ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  // The bound includes the end of the string so that a trailing colon yields its last, empty
  // entry: with "/bin:" the second round starts at 5, the length, and looks in ".".
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    std::error_code code;
    constexpr fs::perms kExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::file_status status = fs::status(candidate, code);
    // The status follows symbolic links, so a link to a program counts. One execute bit of any
    // class is enough; whether it applies to the current user is not tested.
    if (!code && fs::is_regular_file(status) && (status.permissions() & kExecute) != fs::perms::none) return true;
    start = end + 1;
  }
  return false;
}

// Stops at the first output that fails, so one problem is reported at a time. Outputs not asked
// for have empty names and are skipped.
bool CAP_CheckOutputs(const CAP_Options& options, std::string* error) {
  if (!options.video.empty() && !CAP_ProgramOnPath("ffmpeg")) {
    *error = "--video needs the ffmpeg program, which is not on the PATH (Debian: apt-get install ffmpeg)";
    return false;
  }
  if (!options.video.empty() && !Writable(options.video, "the video", error)) return false;
  // Probed separately because an existing video is opened in place, which says nothing about
  // making a new file beside it: the folder may be read-only while the video is writable.
  if (!options.video.empty() && !Writable(options.video + ".part.mp4", "the video's working file", error)) return false;
  if (!options.wav.empty() && !Writable(options.wav, "the WAV file", error)) return false;
  if (!options.contactSheet.empty() && !Writable(options.contactSheet, "the contact sheet", error)) return false;
  if (!options.pngFolder.empty() && !PngFolderWritable(options.pngFolder, error)) return false;
  if (!options.profile.empty() && !Writable(options.profile, "the profile", error)) return false;
  if (!options.look.empty() && !Writable(options.look, "the look report", error)) return false;
  return true;
}

// The limits and defaults in this text are typed by hand, so a change to the constants or to the
// defaults in CAP_Options has to be repeated here.
const char* CAP_UsageText() {
  return "usage: capture [options]\n"
         "Plays the production in the working folder (dunor3.tdf, dunor3.it) on a frame\n"
         "clock and writes what it shows; at least one output must be given.\n"
         "  --fps N              frames per second (1-1000, default 60)\n"
         "  --size WxH           frame size (each side 1-8192, default 400x300)\n"
         "  --threads N          threads that draw each frame's full-frame passes (0, the\n"
         "                       default: as many as the frame gains from, one per core\n"
         "                       from about 1920x1080; 1: the drawing thread alone);\n"
         "                       the frames are the same whatever the number\n"
         "  --from S             first second written (default 0; earlier frames are\n"
         "                       computed, not written)\n"
         "  --to S               end of the span written, in seconds (default: the end\n"
         "                       of the production)\n"
         "  --video FILE         MP4 video, H.264 and AAC, through the ffmpeg program\n"
         "  --preset NAME        x264's preset for the video (ultrafast ... placebo,\n"
         "                       default veryfast; slower ones make smaller files)\n"
         "  --crf N              x264's quality for the video (0 lossless to 51,\n"
         "                       default 18)\n"
         "  --mute               the video without sound\n"
         "  --segments N         N processes draw N consecutive parts of the span at\n"
         "                       once, each encoding its own part, joined at the end\n"
         "                       without re-encoding (1-64, default 1; with --video,\n"
         "                       --wav, --hash and --png)\n"
         "  --png DIR            one PNG per frame: DIR/frame_NNNNNN.png\n"
         "  --wav FILE           the soundtrack of the span\n"
         "  --hash               per frame on standard output: number, time in seconds\n"
         "                       and the SHA-256 of its pixels (R, G, B bytes, rows from\n"
         "                       the top)\n"
         "  --contact-sheet FILE one PNG with a frame every --every seconds\n"
         "  --every S            contact sheet interval (default 4)\n"
         "  --production NAME    plays NAME.tdf with NAME.it (default dunor3)\n"
         "  --profile FILE       CSV of the time each timeline entry's routine took per\n"
         "                       frame: frame,entry,microseconds (entry: NAME@START)\n"
         "  --look FILE          the look meter's report of the timeline's frames in the\n"
         "                       span: brightness, contrast, washed-out, flat and frozen\n"
         "                       spans, flashes per second, the text's contrast, and a\n"
         "                       verdict against the production's limits\n"
         "Exit status: 0 done, 1 an output failed, 2 bad options, 7-10 the production\n"
         "could not start (as intro).\n";
}
