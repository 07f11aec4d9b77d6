// The capture's parts on their own: options, frame clock, SHA-256, WAV and PNG
// writing, the contact sheet and child processes.
#include "tools/capture/capture.h"
#include "tools/capture/frame_clock.h"
#include "tools/capture/options.h"
#include "tools/capture/picture.h"
#include "tools/capture/sha256.h"
#include "tools/capture/video_yuv.h"
#include "tools/capture/wav_file.h"
#include "platform/process.h"
#include "tests/support/process.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sndfile.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace capture_parts {

// ---- Options ------------------------------------------------------------------

CAP_ParseResult Parse(std::vector<std::string> words, CAP_Options* options, std::string* error) {
  // The parser expects the layout that main receives, with the program's name first. The name goes
  // in before any pointer is taken, because an insertion moves the strings and would leave
  // pointers gathered earlier dangling. `words` is a copy, so the caller's list stays as it was.
  words.insert(words.begin(), "capture");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return CAP_ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Values are given both as "--name value" and as "--name=value", mixed within one line, so that
// each form is also read next to the other.
TEST(CaptureOptions, DefaultsAndEveryOptionInBothForms) {
  CAP_Options options;
  std::string error;
  ASSERT_EQ(Parse({"--hash"}, &options, &error), CAP_PARSE_OK) << error;
  EXPECT_EQ(options.fps, 60u);
  EXPECT_EQ(options.width, 400u);
  EXPECT_EQ(options.height, 300u);
  EXPECT_EQ(options.fromMicroseconds, 0u);
  EXPECT_FALSE(options.hasTo);
  // Times are held in whole microseconds, so this default is one picture every 4 seconds.
  EXPECT_EQ(options.everyMicroseconds, 4000000u);
  EXPECT_EQ(options.threads, 0u) << "one thread per core unless asked";

  CAP_Options all;
  ASSERT_EQ(Parse({"--fps", "25", "--size=1920x1080", "--from", "61.44", "--to=169", "--video", "a.mp4", "--png",
                   "frames", "--wav=a.wav", "--hash", "--contact-sheet", "s.png", "--every", "0.5"},
                  &all, &error),
            CAP_PARSE_OK)
      << error;
  EXPECT_EQ(all.fps, 25u);
  EXPECT_EQ(all.width, 1920u);
  EXPECT_EQ(all.height, 1080u);
  // 61.44 has no exact binary fraction. The expected value is the exact 61440000 microseconds, not
  // one next to it.
  EXPECT_EQ(all.fromMicroseconds, 61440000u);
  // A flag of its own tells whether an end was given; the defaults above have it false.
  EXPECT_TRUE(all.hasTo);
  EXPECT_EQ(all.toMicroseconds, 169000000u);
  EXPECT_EQ(all.video, "a.mp4");
  EXPECT_EQ(all.pngFolder, "frames");
  EXPECT_EQ(all.wav, "a.wav");
  EXPECT_TRUE(all.hash);
  EXPECT_EQ(all.contactSheet, "s.png");
  EXPECT_EQ(all.everyMicroseconds, 500000u);

  CAP_Options profiled;
  ASSERT_EQ(Parse({"--profile", "p.csv", "--production=amber"}, &profiled, &error), CAP_PARSE_OK) << error;
  EXPECT_EQ(profiled.profile, "p.csv");
  EXPECT_EQ(profiled.production, "amber");
  // `all` asked for a video but named neither preset nor quality, so it shows the defaults of
  // both.
  EXPECT_EQ(all.preset, "veryfast");
  EXPECT_EQ(all.crf, 18u);

  CAP_Options encoder;
  ASSERT_EQ(Parse({"--video", "v.mp4", "--preset=slower", "--crf", "0"}, &encoder, &error), CAP_PARSE_OK) << error;
  EXPECT_EQ(encoder.preset, "slower");
  // 0 and 51 are the two ends of the accepted range; 52 is among the refused lines below.
  EXPECT_EQ(encoder.crf, 0u);
  ASSERT_EQ(Parse({"--video", "v.mp4", "--preset", "ultrafast", "--crf=51"}, &encoder, &error), CAP_PARSE_OK) << error;
  EXPECT_EQ(encoder.preset, "ultrafast");
  EXPECT_EQ(encoder.crf, 51u);
  EXPECT_FALSE(encoder.mute);
  EXPECT_EQ(encoder.segments, 1u);

  CAP_Options split;
  ASSERT_EQ(Parse({"--video", "v.mp4", "--mute", "--segments", "4", "--wav", "a.wav"}, &split, &error), CAP_PARSE_OK)
      << error;
  EXPECT_TRUE(split.mute);
  EXPECT_EQ(split.segments, 4u);
  ASSERT_EQ(Parse({"--hash", "--segments=64"}, &split, &error), CAP_PARSE_OK) << error;
  EXPECT_EQ(split.segments, 64u);

  // An explicit 0 is accepted and means the same as leaving the option out. 64 is the largest
  // count taken, and 65 is refused below.
  for (auto [text, threads] : {std::pair{"1", 1u}, std::pair{"0", 0u}, std::pair{"64", 64u}}) {
    CAP_Options threaded;
    ASSERT_EQ(Parse({"--hash", "--threads", text}, &threaded, &error), CAP_PARSE_OK) << error;
    EXPECT_EQ(threaded.threads, threads);
    ASSERT_EQ(Parse({"--hash", std::string("--threads=") + text}, &threaded, &error), CAP_PARSE_OK) << error;
    EXPECT_EQ(threaded.threads, threads);
  }
}

// One refused command line, without the program's name, which Parse adds.
struct BadLine {
  std::vector<std::string> words;
  const char* message;  // a part of the error
};

class CaptureBadOptions : public ::testing::TestWithParam<BadLine> {};

// Only a part of the message is compared, so the rest of its wording may change without breaking
// the table.
TEST_P(CaptureBadOptions, AreRefusedWithAReason) {
  CAP_Options options;
  std::string error;
  EXPECT_EQ(Parse(GetParam().words, &options, &error), CAP_PARSE_ERROR);
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Many values lie one step outside a limit: 1001 fps, a side of 8193, crf 52, 65 segments, 65
// threads. The --hash in a line gives it something to write, so that "nothing to write" is not the
// reason for the refusal; the last two lines leave it out on purpose. Tests are named by their
// place in the table, since gtest names may not hold spaces or dashes, so a line put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CaptureBadOptions,
    ::testing::Values(BadLine{{"--hash", "--frobnicate"}, "unknown option \"--frobnicate\""},
                      BadLine{{"--hash", "-x"}, "unknown option \"-x\""},
                      BadLine{{"--hash", "--fps", "0"}, "--fps must be"},
                      BadLine{{"--hash", "--fps", "1001"}, "--fps must be"},
                      BadLine{{"--hash", "--fps", "2.5"}, "--fps must be"},
                      BadLine{{"--hash", "--fps"}, "--fps needs a value"},
                      BadLine{{"--hash", "--size", "0x0"}, "--size must be"},
                      BadLine{{"--hash", "--size", "400x0"}, "--size must be"},
                      BadLine{{"--hash", "--size", "8193x100"}, "--size must be"},
                      BadLine{{"--hash", "--size", "100x8193"}, "--size must be"},
                      BadLine{{"--hash", "--size", "400"}, "--size must be"},
                      BadLine{{"--hash", "--size", "-4x3"}, "--size must be"},
                      BadLine{{"--hash", "--from", "10", "--to", "5"}, "--from must come before --to"},
                      BadLine{{"--hash", "--from", "5", "--to", "5"}, "--from must come before --to"},
                      BadLine{{"--hash", "--from", "-1"}, "--from must be a time"},
                      BadLine{{"--hash", "--to", "1e3"}, "--to must be a time"},
                      BadLine{{"--hash", "--to", "1.2345678"}, "--to must be a time"},
                      BadLine{{"--hash", "--every", "2"}, "--every needs --contact-sheet"},
                      BadLine{{"--contact-sheet", "s.png", "--every", "0"}, "--every must be more than 0"},
                      BadLine{{"--video", ""}, "--video needs a file name"},
                      BadLine{{"--profile"}, "--profile needs a value"},
                      BadLine{{"--hash", "--production", "../amber"}, "--production takes a name"},
                      BadLine{{"--hash", "--production", std::string(201, 'a')}, "--production takes a name"},
                      BadLine{{"--video", "v.mp4", "--preset", "quick"}, "--preset must be one of x264's"},
                      BadLine{{"--video", "v.mp4", "--preset", "Medium"}, "--preset must be one of x264's"},
                      BadLine{{"--video", "v.mp4", "--crf", "52"}, "--crf must be a whole number from 0"},
                      BadLine{{"--video", "v.mp4", "--crf", "18.5"}, "--crf must be a whole number from 0"},
                      BadLine{{"--video", "v.mp4", "--crf"}, "--crf needs a value"},
                      BadLine{{"--hash", "--crf", "20"}, "--preset and --crf need --video"},
                      BadLine{{"--hash", "--preset", "slow"}, "--preset and --crf need --video"},
                      BadLine{{"--hash", "--mute"}, "--mute needs --video"},
                      BadLine{{"--hash", "--segments", "0"}, "--segments must be a whole number from 1 to 64"},
                      BadLine{{"--hash", "--segments", "65"}, "--segments must be a whole number from 1 to 64"},
                      BadLine{{"--hash", "--segments", "two"}, "--segments must be a whole number from 1 to 64"},
                      BadLine{{"--hash", "--segments"}, "--segments needs a value"},
                      BadLine{{"--look", "l.txt", "--segments", "2"}, "--segments works with --video, --wav"},
                      BadLine{{"--hash", "--contact-sheet", "s.png", "--segments", "3"}, "--segments works with"},
                      BadLine{{"--video", "v.mp4", "--profile", "p.csv", "--segments", "4"}, "--segments works with"},
                      BadLine{{"--hash", "--threads", "65"}, "--threads must be a whole number from 0"},
                      BadLine{{"--hash", "--threads", "-1"}, "--threads must be a whole number from 0"},
                      BadLine{{"--hash", "--threads", "two"}, "--threads must be a whole number from 0"},
                      BadLine{{"--hash", "--threads"}, "--threads needs a value"},
                      BadLine{{}, "nothing to write"},
                      BadLine{{"--fps", "30"}, "nothing to write"}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

// The line names no output, yet the result is help and not the "nothing to write" error that the
// same line without --help gives.
TEST(CaptureOptions, HelpIsAskedFor) {
  CAP_Options options;
  std::string error;
  EXPECT_EQ(Parse({"--fps", "30", "--help"}, &options, &error), CAP_PARSE_HELP);
  EXPECT_NE(std::string(CAP_UsageText()).find("--contact-sheet FILE"), std::string::npos);
}

// The accepted form is digits, then optionally a point with digits on both sides of it, up to
// 1000000 seconds. One microsecond is the finest step: "0.000001" gives 1, while the seven
// decimals of "1.2345678" are refused in the table above. Signs, spaces, units, commas, exponents
// and hexadecimal are refused too.
TEST(CaptureOptions, SecondsAreReadExactly) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t microseconds;
  } cases[] = {{"0", true, 0},           {"12", true, 12000000},       {"0.5", true, 500000},
               {"61.44", true, 61440000}, {"0.000001", true, 1},       {"168.96", true, 168960000},
               {"1000000", true, 1000000000000}, {"1000001", false, 0}, {"", false, 0},
               {".5", false, 0},          {"5.", false, 0},             {"1,5", false, 0},
               {" 5", false, 0},          {"5s", false, 0},             {"0x10", false, 0}};
  for (const Case& c : cases) {
    // The 99 is a value no case expects, so the case "0" passes only if the function really stores
    // its result.
    uint64_t value = 99;
    EXPECT_EQ(CAP_ParseSeconds(c.text, &value), c.ok) << c.text;
    // After a refusal the stored value is not looked at; callers have only the returned false to
    // go by.
    if (c.ok) {
      EXPECT_EQ(value, c.microseconds) << c.text;
    }
  }
}

// Each part starts from fresh options, so that a bad path from the part before cannot be what
// makes the check fail.
TEST(CaptureOptions, UnwritableOutputsAreFoundBeforeAnyWork) {
  TempDir dir;
  CAP_Options options;
  std::string error;
  options.wav = dir.file("missing-folder/a.wav");
  EXPECT_FALSE(CAP_CheckOutputs(options, &error));
  EXPECT_NE(error.find("cannot write the WAV file"), std::string::npos) << error;

  options = CAP_Options{};
  options.contactSheet = dir.path();  // a folder
  EXPECT_FALSE(CAP_CheckOutputs(options, &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;

  // A folder cannot be made beneath a plain file, whoever runs the test. Taking away write
  // permission would not stop root.
  WriteWholeFile(dir.file("plain"), "x");
  options = CAP_Options{};
  options.pngFolder = dir.file("plain/frames");  // under a file
  EXPECT_FALSE(CAP_CheckOutputs(options, &error));
  EXPECT_NE(error.find("cannot make the PNG folder"), std::string::npos) << error;

  options = CAP_Options{};
  options.video = dir.file("v.mp4");
  options.wav = dir.file("a.wav");
  options.pngFolder = dir.file("new/frames");
  options.contactSheet = dir.file("sheet.png");
  EXPECT_TRUE(CAP_CheckOutputs(options, &error)) << error;
  // The check leaves nothing but the PNG folder behind.
  EXPECT_TRUE(ReadWholeFile(dir.file("v.mp4")).empty());
  // The shell looks at the names themselves, because an empty read does not tell an empty file
  // left behind from no file at all. `ls -A` lists hidden names too, so a leftover probe file in
  // the PNG folder would show. That folder's parent did not exist either, so the check makes
  // nested folders.
  EXPECT_EQ(RunShell("test ! -e " + dir.file("v.mp4") + " && test ! -e " + dir.file("a.wav") + " && test ! -e " +
                         dir.file("sheet.png") + " && test -d " + dir.file("new/frames") + " && test -z \"$(ls -A " +
                         dir.file("new/frames") + ")\"")
                .exitCode,
            0);
}

// ---- Frame clock --------------------------------------------------------------------

TEST(CaptureClock, ReadingsFollowTheUnits) {
  // The clock counts in thousandths of a frame, so at 60 fps a second is 60000 units and a
  // millisecond is 60. Frame 61 is 61000 units: 61000 / 60 = 1016.67 ms, cut to 1016. The
  // performance counter is the unit count itself, and the time stamp counts nanoseconds.
  CAP_Clock clock{60, 0};
  clock.units = CAP_UNITS_PER_FRAME * 61;  // frame 61: 1.01666 s
  EXPECT_EQ(CAP_TickCount(clock), 1016u);
  EXPECT_EQ(CAP_PerfFrequency(clock), 60000u);
  EXPECT_EQ(CAP_PerfCounter(clock), 61000u);
  EXPECT_EQ(CAP_TimeStamp(clock), 1016666666u);
  // 2000 ms at 60 fps are 120000 units. The fraction of a millisecond already in the clock is
  // kept, and the reading goes from 1016 to 3016.
  clock.units += CAP_UnitsOfMilliseconds(clock, 2000);
  EXPECT_EQ(CAP_TickCount(clock), 3016u);
  // A tick count wraps like GetTickCount.
  clock.units = (uint64_t{1} << 32) * 60 + 5 * 60;
  // The clock stands at 2^32 + 5 milliseconds, and the low 32 bits of that are 5.
  EXPECT_EQ(CAP_TickCount(clock), 5u);
}

TEST(CaptureClock, TwoSecondsOfSleepMeasureOneGigahertz) {
  for (uint32_t fps : {5u, 7u, 60u, 1000u}) {
    CAP_Clock clock{fps, 12345};
    uint32_t t0 = CAP_TickCount(clock);
    uint64_t c0 = CAP_TimeStamp(clock);
    clock.units += CAP_UnitsOfMilliseconds(clock, 2000);
    EXPECT_EQ(CAP_TickCount(clock) - t0, 2000u) << fps;
    // Two seconds are 2,000,000,000 counts, or 1,000,000 per millisecond, which is one gigahertz.
    // The tolerance of 1 per millisecond leaves room for 2000 counts of rounding over the whole
    // sleep.
    EXPECT_NEAR(static_cast<double>(CAP_TimeStamp(clock) - c0) / 2000.0, 1e6, 1.0) << fps;
  }
}

TEST(CaptureClock, SamplesPartitionTimeWithoutGapsOrOverlap) {
  // Per frame at 44.1 kHz: 735 samples at 60 fps, 8820 at 5 fps; at 7 fps the
  // share alternates but the sum is exact.
  CAP_Clock sixty{60, 0}, five{5, 0}, seven{7, 0};
  EXPECT_EQ(CAP_SampleAt(sixty, 1000, 44100), 735u);
  EXPECT_EQ(CAP_SampleAt(five, 1000, 44100), 8820u);
  uint64_t total = 0;
  // Each frame's samples are the difference of two absolute positions, and one frame's end is the
  // next one's start. The sum therefore collapses to the position at 7000 units, one full second,
  // and rounding cannot pile up from frame to frame.
  for (uint64_t frame = 0; frame < 7; ++frame)
    total += CAP_SampleAt(seven, (frame + 1) * 1000, 44100) - CAP_SampleAt(seven, frame * 1000, 44100);
  EXPECT_EQ(total, 44100u);
  // A sleep of 50 ms at 60 fps: 2205 samples.
  EXPECT_EQ(CAP_SampleAt(sixty, CAP_UnitsOfMilliseconds(sixty, 50), 44100), 2205u);
}

// A time is turned into the first frame not before it, so anything past a boundary rounds up:
// 1000001 µs at 60 fps is frame 60.00006 and gives 61. In the other direction, frame 1 at 60 fps
// is 16.67 ms and gives 17, not 16.
TEST(CaptureClock, FramesOfTimesAndSpans) {
  EXPECT_EQ(CAP_FirstFrameAtOrAfter(0, 60), 0u);
  EXPECT_EQ(CAP_FirstFrameAtOrAfter(1000000, 60), 60u);
  EXPECT_EQ(CAP_FirstFrameAtOrAfter(1000001, 60), 61u);
  EXPECT_EQ(CAP_FirstFrameAtOrAfter(61440000, 5), 308u);  // 61.44 s: frame 307.2 rounds up
  EXPECT_EQ(CAP_FrameMilliseconds(1, 60), 17u);
  EXPECT_EQ(CAP_FrameMilliseconds(308, 5), 61600u);
  // Spans are half open in both units and frames: a frame belongs to a span when its start, 1000
  // times its number, is at or after the span's beginning and before its end. Spans that follow
  // one another thus decide each frame once. For example, 6250 to 16250 holds the starts 7000 to
  // 16000, which gives frames 7 to 16 and an end of 17.
  uint64_t first = 0, end = 0;
  CAP_FramesBetween(0, 1000, &first, &end);  // a presented frame at 0: frame 0
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(end, 1u);
  CAP_FramesBetween(1000, 1250, &first, &end);  // 50 ms of sleep after it at 5 fps: frame 1 decided
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(end, 2u);
  CAP_FramesBetween(1250, 2250, &first, &end);  // the next present, between frames: frame 2
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(end, 3u);
  CAP_FramesBetween(2250, 2250, &first, &end);  // no time passes: nothing decided
  EXPECT_EQ(end - first, 0u);
  CAP_FramesBetween(6250, 16250, &first, &end);  // two seconds of sleep at 5 fps: ten frames
  EXPECT_EQ(first, 7u);
  EXPECT_EQ(end, 17u);
}

// ---- SHA-256 ---------------------------------------------------------------------------

std::string Hash(const std::string& data, bool plain) {
  // `plain` picks the plain version of the hash; with false the choice is left to SHA256_Init. The
  // state must go through Init, Update and Final in this order.
  SHA256_State state;
  SHA256_Init(&state, plain);
  SHA256_Update(&state, data.data(), data.size());
  uint8_t digest[32];
  SHA256_Final(&state, digest);
  return SHA256_Hex(digest);
}

TEST(CaptureSha256, KnownDigests) {
  for (bool plain : {true, false}) {
    EXPECT_EQ(Hash("", plain), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hash("abc", plain), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message is 56 bytes long. Padding needs at least 9 more, one marker byte and eight for
    // the length, which makes 65 and forces a second 64-byte block.
    EXPECT_EQ(Hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", plain),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hash(std::string(1000000, 'a'), plain),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

TEST(CaptureSha256, BothVersionsAgreeWithSha256sumOverManyLengthsAndSplits) {
  TempDir dir;
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing length
  // fails again on the next run.
  std::mt19937 random(7);
  // The lengths sit around the block edges. 55 bytes with 9 of padding just fill one 64-byte block
  // and 56 spill into a second; 119 and 120 do the same one block later.
  for (size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 4096u, 100003u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    WriteWholeFile(dir.file("data"), data);
    ASSERT_EQ(RunShell("sha256sum " + dir.file("data") + " > " + dir.file("sum")).exitCode, 0);
    // sha256sum prints 64 hex digits and then the file's name, so only the digits are kept.
    std::string expected = ReadWholeFile(dir.file("sum")).substr(0, 64);
    EXPECT_EQ(Hash(data, true), expected) << length;
    EXPECT_EQ(Hash(data, false), expected) << length;
    // Fed in uneven pieces.
    SHA256_State state;
    SHA256_Init(&state);
    for (size_t at = 0; at < length;) {
      // Pieces of 1 to 150 bytes leave blocks half filled between calls and sometimes cover more
      // than one block. The minimum cuts the last piece to what is left, so the loop ends exactly
      // at `length`.
      size_t piece = std::min<size_t>(1 + random() % 150, length - at);
      SHA256_Update(&state, data.data() + at, piece);
      at += piece;
    }
    uint8_t digest[32];
    SHA256_Final(&state, digest);
    EXPECT_EQ(SHA256_Hex(digest), expected) << length;
  }
}

// ---- Pictures, WAV ---------------------------------------------------------------------

CAP_Picture Gradient(uint32_t width, uint32_t height) {
  CAP_Picture picture;
  picture.width = width;
  picture.height = height;
  // Red and green stay below 255 because x and y stay below the sides, so no channel runs into its
  // neighbour. The top byte is 0xAB rather than zero, so code that lets the unused byte into its
  // result is noticed. Pixels are appended row by row, the order in which pictures are stored.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      picture.pixels.push_back(0xAB000000u | (x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x ^ y) & 0xFF));
  return picture;
}

TEST(CapturePicture, PngHoldsTheFrameAndTheHashIsThatOfItsRgbBytes) {
  TempDir dir;
  CAP_Picture picture = Gradient(37, 23);
  std::string error;
  ASSERT_TRUE(CAP_WritePng(picture, dir.file("f.png"), &error)) << error;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = GOLDEN_ReadRgbPng(dir.file("f.png"), &width, &height);
  ASSERT_EQ(width, 37);
  ASSERT_EQ(height, 23);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    // Red comes first in the file although it sits in bits 16 to 23 of the pixel, and blue comes
    // last. Green is not compared here; the hash of all the file's RGB bytes further down covers
    // it.
    ASSERT_EQ(rgb[3 * i], (picture.pixels[i] >> 16) & 0xFF);
    ASSERT_EQ(rgb[3 * i + 2], picture.pixels[i] & 0xFF);
  }
  // The unused fourth byte does not count.
  CAP_Picture other = picture;
  for (uint32_t& p : other.pixels) p &= 0x00FFFFFF;
  EXPECT_EQ(CAP_PictureHash(picture), CAP_PictureHash(other));
  WriteWholeFile(dir.file("rgb"), std::string(rgb.begin(), rgb.end()));
  ASSERT_EQ(RunShell("sha256sum " + dir.file("rgb") + " > " + dir.file("sum")).exitCode, 0);
  EXPECT_EQ(CAP_PictureHash(picture), ReadWholeFile(dir.file("sum")).substr(0, 64));
  // One flipped bit, the lowest of the blue in row 2, column 26 (2 × 37 + 26 = 100), must be
  // enough to change the hash.
  other.pixels[100] ^= 1;
  EXPECT_NE(CAP_PictureHash(picture), CAP_PictureHash(other));
}

TEST(CapturePicture, VectorRgbRowsAreThePlainOnesAndStayInsideTheRow) {
  std::mt19937 random(3);
  // Running through every count from 0 to 69 meets each possible remainder after whole vectors,
  // and rows too short for a single one. The extra pixel keeps the vector from being empty when
  // the count is 0, where nothing may be written.
  for (uint32_t count = 0; count < 70; ++count) {
    std::vector<uint32_t> pixels(count + 1);
    for (uint32_t& p : pixels) p = static_cast<uint32_t>(random());
    std::vector<uint8_t> plain(3 * count + 16, 0xEE), fast(3 * count + 16, 0xEE);
    CAP_RgbRowPlain(plain.data(), pixels.data(), count);
    CAP_RgbRow(fast.data(), pixels.data(), count);
    EXPECT_EQ(fast, plain) << count;  // the guard bytes after the row included
  }
}

// ---- Frames for the encoder -----------------------------------------------------------

TEST(CaptureYuv, StudioLevelsOfPlainColours) {
  // Luma runs from 16 to 235, and chroma is centred on 128. The weights are those of BT.601: red's
  // luma is about 0.257 × 255 + 16 = 81.5, here 82, where BT.709 would give 63.
  struct Case {
    uint32_t pixel;
    uint8_t y, u, v;
  } cases[] = {{0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0xFF0000, 82, 90, 240},
               {0x00FF00, 144, 54, 34},   {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128}};
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(4 * 2, c.pixel);
    CAP_YuvLayout layout = CAP_YuvLayoutOf(4, 2);
    std::vector<uint8_t> yuv(layout.Bytes());
    CAP_ToYuv420(yuv.data(), pixels.data(), 4, 2, 4);
    // The planes follow one another, Y, U, V. A 4 × 2 picture has 8 luma bytes and one U and one V
    // for each of its two 2 × 2 blocks, 12 bytes in all.
    std::vector<uint8_t> expected(8, c.y);
    expected.insert(expected.end(), 2, c.u);
    expected.insert(expected.end(), 2, c.v);
    EXPECT_EQ(yuv, expected) << std::hex << c.pixel;
  }
}

TEST(CaptureYuv, OddSidesGetABlackLineAndChromaAveragesItsFourPixels) {
  // 3 × 3 white: a black column and row more; the corner block has one white pixel of four.
  std::vector<uint32_t> pixels(9, 0xFFFFFF);
  // Chroma is shared by 2 × 2 pixels, so the layout rounds odd sides up to even ones. 3 × 3
  // becomes 4 × 4, with 16 luma bytes and 4 in each chroma plane.
  CAP_YuvLayout layout = CAP_YuvLayoutOf(3, 3);
  ASSERT_EQ(layout.width, 4u);
  ASSERT_EQ(layout.height, 4u);
  std::vector<uint8_t> yuv(layout.Bytes());
  CAP_ToYuv420(yuv.data(), pixels.data(), 3, 3, 3);
  // The added column and row hold 16, which is black at studio levels, not 0.
  const uint8_t luma[16] = {235, 235, 235, 16, 235, 235, 235, 16, 235, 235, 235, 16, 16, 16, 16, 16};
  EXPECT_EQ(std::vector<uint8_t>(yuv.begin(), yuv.begin() + 16), std::vector<uint8_t>(luma, luma + 16));
  // Grey levels (255, 128, 128, 64 after rounding) have no colour.
  EXPECT_EQ(std::vector<uint8_t>(yuv.begin() + 16, yuv.end()), std::vector<uint8_t>(8, 128));
}

TEST(CaptureYuv, VectorConversionIsThePlainOneForEverySizeAndPitch) {
  std::mt19937 random(7);
  for (uint32_t width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 50u}) {
    for (uint32_t height : {1u, 2u, 3u, 8u, 9u}) {
      // The pitch counts pixels, not bytes. It equals the width when that is a multiple of three
      // and is one or two more otherwise (16 gives 17, 50 gives 52). The pixels in that gap are
      // random, so a conversion that steps by the width or reads past the row gives different
      // planes.
      const size_t pitch = width + (width % 3);
      std::vector<uint32_t> pixels(pitch * height);
      for (uint32_t& p : pixels) p = static_cast<uint32_t>(random());
      // Saturated corners too: the sums must not overflow anywhere.
      for (size_t i = 0; i < pixels.size(); i += 5) pixels[i] = (i & 1) ? 0xFFFFFFFF : 0xFF00FF00;
      CAP_YuvLayout layout = CAP_YuvLayoutOf(width, height);
      std::vector<uint8_t> plain(layout.Bytes() + 8, 0xEE), fast(layout.Bytes() + 8, 0xEE);
      CAP_ToYuv420Plain(plain.data(), pixels.data(), width, height, pitch);
      CAP_ToYuv420(fast.data(), pixels.data(), width, height, pitch);
      EXPECT_EQ(fast, plain) << width << "x" << height;  // the guard bytes after the planes included
      // The comparison above would also pass if both versions overran by the same bytes, so the
      // first guard byte is checked by its value.
      EXPECT_EQ(plain[layout.Bytes()], 0xEE);
    }
  }
}

// Our planes are what ffmpeg itself makes of the frame: the luma within its
// rounding (one step), the chroma (its own filter over the 2 × 2 block) within two.
TEST(CaptureYuv, AgreesWithFfmpegsOwnConversion) {
  TempDir dir;
  const uint32_t width = 64, height = 32;
  std::mt19937 random(11);
  std::vector<uint32_t> pixels(width * height);
  // Blue reaches at most (63 + 31) × 2 + 7 = 195, and red and green at most 252 and 248, so no
  // channel carries into the next.
  for (uint32_t y = 0; y < height; ++y)  // smooth gradients with a little noise, like the production's pictures
    for (uint32_t x = 0; x < width; ++x)
      pixels[y * width + x] = ((x * 4) << 16) | ((y * 8) << 8) | ((x + y) * 2 + random() % 8);
  WriteWholeFile(dir.file("in.raw"), std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4));
  // A pixel 0x00RRGGBB lies in little-endian memory as blue, green, red and an unused byte, which
  // ffmpeg calls bgr0. The raw file has no header, so the size given here must match `width` and
  // `height`.
  ASSERT_EQ(RunShell("ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt bgr0 -s 64x32 -i " + dir.file("in.raw") +
                     " -pix_fmt yuv420p -f rawvideo " + dir.file("out.yuv"))
                .exitCode,
            0);
  std::string theirs = ReadWholeFile(dir.file("out.yuv"));
  CAP_YuvLayout layout = CAP_YuvLayoutOf(width, height);
  ASSERT_EQ(theirs.size(), layout.Bytes());
  std::vector<uint8_t> ours(layout.Bytes());
  CAP_ToYuv420(ours.data(), pixels.data(), width, height, width);
  int lumaOff = 0, chromaWorst = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // The bytes read from the file are plain chars, which may be signed. Without the cast a 200
    // would count as -56.
    int difference = std::abs(int{ours[i]} - int{static_cast<uint8_t>(theirs[i])});
    if (i < layout.lumaBytes) lumaOff += difference > 1;
    else chromaWorst = std::max(chromaWorst, difference);
  }
  EXPECT_EQ(lumaOff, 0);
  EXPECT_LE(chromaWorst, 2);
}

TEST(CapturePicture, UnwritablePngNamesThePath) {
  std::string error;
  EXPECT_FALSE(CAP_WritePng(Gradient(4, 4), "/nonexistent-folder/f.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/f.png"), std::string::npos) << error;
}

TEST(CapturePicture, ShrinkAveragesTheCoveredPixels) {
  CAP_Picture picture;
  picture.width = 4;
  picture.height = 2;
  // Two rows of four pixels. Each pixel of the 2 × 1 result covers a 2 × 2 block, so the second
  // one averages three times 0x102030 and once 0x506070, channel by channel: red (3 × 16 + 80) / 4
  // = 32, which is 0x20.
  picture.pixels = {0x000000, 0xFFFFFF, 0x102030, 0x102030, 0x000000, 0xFFFFFF, 0x102030, 0x506070};
  CAP_Picture small = CAP_Shrink(picture, 2, 1);
  ASSERT_EQ(small.pixels.size(), 2u);
  EXPECT_EQ(small.pixels[0], 0x808080u);  // (0 + 255) / 2 rounded
  EXPECT_EQ(small.pixels[1], 0x203040u);  // (3 × 0x10 + 0x50) / 4 ...
}

TEST(CapturePicture, ContactSheetLaysFramesOutWithTheirTimes) {
  CAP_ContactSheet sheet;
  CAP_SheetBegin(&sheet, 640, 480);
  EXPECT_EQ(sheet.thumbWidth, 320u);
  EXPECT_EQ(sheet.thumbHeight, 240u);
  CAP_Picture red;
  red.width = 640;
  red.height = 480;
  red.pixels.assign(640 * 480, 0xFF0000);
  // The last two arguments are the frame number and its time in milliseconds; 240 frames for 4000
  // ms fit 60 fps. Seven pictures fill the first row of five and leave the second one partly
  // empty.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(CAP_SheetAdd(&sheet, red, uint64_t(i) * 240, uint64_t(i) * 4000));
  CAP_Picture page = CAP_SheetCompose(sheet);
  // Five columns, two rows: 5 × (320 + 8) + 8 wide, 2 × (240 + 16 + 8) + 8 high.
  EXPECT_EQ(page.width, 1648u);
  EXPECT_EQ(page.height, 536u);
  EXPECT_EQ(page.pixels[size_t{8} * page.width + 8], 0xFF0000u);            // first frame's corner
  // The eighth slot is the third of the second row. It begins at x = 8 + 2 × 328 = 664 and y = 8 +
  // 264 = 272, so row 300 lies inside it and shows the background.
  EXPECT_EQ(page.pixels[size_t{300} * page.width + 8 + 2 * 328], 0x181818u);  // eighth slot stays empty
  // Each label has light pixels under its frame.
  int light = 0;
  // The label takes the 16 rows directly below the 240 of the thumbnail, 248 to 263. Only pixels
  // of exactly the text colour are counted, so the test holds for any digits that light more than
  // 50 of them.
  for (uint32_t y = 8 + 240; y < 8 + 256; ++y)
    for (uint32_t x = 8; x < 8 + 320; ++x) light += page.pixels[size_t{y} * page.width + x] == 0xE0E0E0;
  EXPECT_GT(light, 50);
}

TEST(CaptureWav, HeaderAndSamplesReadBackWithLibsndfile) {
  TempDir dir;
  for (int channels : {1, 2}) {
    CAP_WavFile wav;
    ASSERT_TRUE(CAP_WavOpen(&wav, dir.file("a.wav"), 44100, channels, 16));
    std::vector<int16_t> samples;
    // In stereo i runs to 1999, and values above 32767 wrap: 53963 becomes -11573. The file is
    // compared with this same vector, so the wrapped samples are the expected ones.
    for (int i = 0; i < 1000 * channels; ++i) samples.push_back(static_cast<int16_t>(i * 37 - 20000));
    // Sizes are in bytes, two for each sample. Splitting the 1000 frames into 600 and 400 shows
    // that the header counts what all the writes added up to.
    ASSERT_TRUE(CAP_WavWrite(&wav, samples.data(), 600 * channels * 2));
    ASSERT_TRUE(CAP_WavWrite(&wav, samples.data() + 600 * channels, 400 * channels * 2));
    ASSERT_TRUE(CAP_WavClose(&wav)) << wav.error;
    SF_INFO info{};
    SNDFILE* file = sf_open(dir.file("a.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, channels);
    EXPECT_EQ(info.frames, 1000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // libsndfile counts frames, one sample for each channel, so the buffer needs 1000 × channels
    // values although 1000 is what is asked for and returned.
    std::vector<int16_t> back(static_cast<size_t>(1000 * channels));
    EXPECT_EQ(sf_readf_short(file, back.data(), 1000), 1000);
    sf_close(file);
    EXPECT_EQ(back, samples);
  }
}

TEST(CaptureWav, AFullDiskIsReportedNotHidden) {
  CAP_WavFile wav;
  // /dev/full can be opened like a file, but writing to it fails as if the disk had no room left.
  ASSERT_TRUE(CAP_WavOpen(&wav, "/dev/full", 44100, 1, 16));
  std::vector<int16_t> samples(200000, 1);
  bool ok = CAP_WavWrite(&wav, samples.data(), samples.size() * 2);
  // Closing stands first in the condition so that it also runs after a failed write. Buffered
  // output may not fail until it is flushed, so either call may be the one to report the error.
  ok = CAP_WavClose(&wav) && ok;
  EXPECT_FALSE(ok);
  EXPECT_NE(wav.error.find("No space left on device"), std::string::npos) << wav.error;
}

// ---- Child processes -----------------------------------------------------------------------

TEST(CaptureProcess, InputReachesTheProgramAndItsStatusComesBack) {
  TempDir dir;
  std::string error;
  // cat returns only at the end of its input, so SYS_FinishProcess has to close the pipe before it
  // waits; otherwise each side would wait for the other. The 300000 bytes are more than a Linux
  // pipe holds by default, so the write has to carry on while the child reads.
  SYS_Process* process = SYS_StartProcess({"sh", "-c", "cat > " + dir.file("out") + "; exit 3"}, &error);
  ASSERT_NE(process, nullptr) << error;
  std::string data(300000, 'q');
  ASSERT_TRUE(SYS_ProcessWrite(process, data.data(), data.size(), &error)) << error;
  EXPECT_EQ(SYS_FinishProcess(process, &error), 3);
  EXPECT_EQ(ReadWholeFile(dir.file("out")), data);
  EXPECT_EQ(SYS_RunProcess({"sh", "-c", "exit 5"}, &error), 5);
}

// The child leads a process group of its own, so Ctrl-C in a terminal (a
// signal to our group) reaches the capture alone, which then ends the child.
TEST(CaptureProcess, TheChildHasAProcessGroupOfItsOwn) {
  TempDir dir;
  std::string error;
  // `$$` is the shell's process id, and the fifth field of its stat file is its process group.
  // Cutting at spaces works because the program's name, the second field, is "(sh)" and holds
  // none.
  SYS_Process* process =
      SYS_StartProcess({"sh", "-c", "echo $$ > " + dir.file("pid") + "; cut -d' ' -f5 /proc/$$/stat > " +
                                        dir.file("group")},
                       &error);
  ASSERT_NE(process, nullptr) << error;
  ASSERT_EQ(SYS_FinishProcess(process, &error), 0) << error;
  long pid = std::stol(ReadWholeFile(dir.file("pid"))), group = std::stol(ReadWholeFile(dir.file("group")));
  // A group whose number is the process's own id is one that this process leads.
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, static_cast<long>(getpgrp()));
}

TEST(CaptureProcess, AMissingProgramIsNamed) {
  std::string error;
  // The failure must come back from the start itself, as a null process with a reason, and not
  // later as the exit status of a child.
  EXPECT_EQ(SYS_StartProcess({"no-such-program-tavolen"}, &error), nullptr);
  EXPECT_NE(error.find("cannot run no-such-program-tavolen"), std::string::npos) << error;
  // -1 cannot be mistaken for the status of a program that ran and exited, which lies between 0
  // and 255.
  EXPECT_EQ(SYS_RunProcess({"no-such-program-tavolen"}, &error), -1);
}

TEST(CaptureProcess, AProgramThatStopsReadingGivesABrokenPipeNotASignal) {
  std::string error;
  SYS_Process* process = SYS_StartProcess({"sh", "-c", "head -c 10 > /dev/null; exit 1"}, &error);
  ASSERT_NE(process, nullptr) << error;
  std::string data(1 << 20, 'x');
  bool wrote = true;
  // The child takes a little input and exits, so at most a pipe's worth of these 16 MiB can be
  // accepted before a write fails. By default that write would raise SIGPIPE and kill the whole
  // test program; here it must return false with an error.
  for (int i = 0; i < 16 && wrote; ++i) wrote = SYS_ProcessWrite(process, data.data(), data.size(), &error);
  EXPECT_FALSE(wrote);
  EXPECT_NE(error.find("broken pipe"), std::string::npos) << error;
  // The process still has to be finished after a failed write, and the result is the child's own
  // exit status, not the write's error.
  EXPECT_EQ(SYS_FinishProcess(process, &error), 1);
}

}  // namespace capture_parts
