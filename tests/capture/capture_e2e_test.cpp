// The capture program on the production: bad options, determinism, the
// soundtrack against libopenmpt, the video through ffmpeg, and ffmpeg or the
// disk failing.
#include "capture_runs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <filesystem>
#include <vector>

namespace capture_program {

constexpr int kRate = 44100;
constexpr int kFps = 5;
constexpr int kChannels = 2;  // the capture writes stereo

class CaptureProgram : public CaptureFolderTest {
 protected:
  int CountFiles(const std::string& folder) {
    std::string out = dir.file("count.txt");
    RunShell("ls '" + dir.file(folder) + "' 2>/dev/null | wc -l > " + out);
    return std::atoi(ReadWholeFile(out).c_str());
  }
  // A folder holding `timeout` and, when given, a program named ffmpeg: the
  // only programs the capture may find.
  std::string FakePath(const std::string& ffmpegScript) {
    std::string bin = dir.file("fakebin");
    RunShell("mkdir -p " + bin + " && ln -sf \"$(command -v timeout)\" " + bin + "/timeout");
    if (!ffmpegScript.empty()) {
      WriteWholeFile(bin + "/ffmpeg", "#!/bin/sh\n" + ffmpegScript + "\n");
      RunShell("chmod +x " + bin + "/ffmpeg");
    }
    return "PATH=" + bin;
  }
};

std::vector<int16_t> WavSamples(const std::string& bytes) {
  std::vector<int16_t> samples;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return samples;
  samples.resize((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// The production's music rendered by libopenmpt itself, interleaved stereo at
// 44.1 kHz as the capture's sound settings (the setup dialog's start flags) ask,
// in the audio layer's blocks of 1024 frames, looped and with its default
// volume ramping: `frames` frames (twice as many samples).
std::vector<float> ModuleReference(const std::string& path, size_t frames) {
  std::string bytes = ReadWholeFile(path);
  openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
  std::vector<float> samples((frames / 1024 + 1) * 1024 * kChannels);
  if (!module) return {};
  openmpt_module_set_repeat_count(module, -1);
  for (size_t at = 0; at < samples.size(); at += 1024 * kChannels)
    openmpt_module_read_interleaved_float_stereo(module, kRate, 1024, &samples[at]);
  openmpt_module_destroy(module);
  return samples;
}

// A sample at a linear volume 0-255 as the output writes it (16 bits).
int16_t AtVolume(float sample, int volume) {
  float value = sample * (static_cast<float>(volume) / 255.0f);
  value = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
  return static_cast<int16_t>(std::lrint(value * 32767.0f));
}

// ---- Options and missing data ------------------------------------------------------

struct BadRun {
  const char* arguments;
  const char* message;
};

class CaptureBadRuns : public ::testing::TestWithParam<BadRun> {};

// Refused before any work: in a folder without the production's data a started
// capture would end with the archive's failure (8) instead.
TEST_P(CaptureBadRuns, EndWithAMessageBeforeAnyWork) {
  TempDir empty;
  WriteWholeFile(empty.file("plain"), "x");
  ProgramRun run = RunCapture(GetParam().arguments, empty.path(), "", 30);
  EXPECT_EQ(run.exitCode, 2) << run.stdErr;
  EXPECT_NE(run.stdErr.find(std::string("capture: ") + GetParam().message), std::string::npos) << run.stdErr;
  EXPECT_EQ(run.stdErr.find("timeline"), std::string::npos) << run.stdErr;
  EXPECT_TRUE(run.stdOut.empty());
  EXPECT_EQ(RunShell("test \"$(ls -A " + empty.path() + " | grep -v '^\\.std')\" = plain").exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CaptureBadRuns,
    ::testing::Values(BadRun{"--hash --frobnicate", "unknown option \"--frobnicate\""},
                      BadRun{"--hash --fps 0", "--fps must be"}, BadRun{"--hash --size 0x0", "--size must be"},
                      BadRun{"--hash --size 8200x600", "--size must be"},
                      BadRun{"--hash --from 20 --to 10", "--from must come before --to"},
                      BadRun{"--wav missing/a.wav", "cannot write the WAV file missing/a.wav"},
                      BadRun{"--video plain/v.mp4", "cannot write the video plain/v.mp4"},
                      BadRun{"--contact-sheet .", "the contact sheet . is a folder"},
                      BadRun{"--png plain/frames", "cannot make the PNG folder plain/frames"},
                      BadRun{"", "nothing to write"}),
    [](const auto& info) { return "Run" + std::to_string(info.index); });

TEST(CaptureHelp, ListsTheOptions) {
  TempDir empty;
  ProgramRun run = RunCapture("--help", empty.path(), "", 30);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.stdOut.find("usage: capture"), std::string::npos);
  EXPECT_NE(run.stdOut.find("--video FILE"), std::string::npos);
}

TEST(CaptureData, AMissingArchiveIsTheProductionsFailure) {
  TempDir empty;
  ProgramRun run = RunCapture("--hash --to 1", empty.path(), "", 60);
  EXPECT_EQ(run.exitCode, 8) << run.stdErr;
  EXPECT_NE(run.stdErr.find("capture: archive failure"), std::string::npos) << run.stdErr;
}

// ---- Determinism ------------------------------------------------------------------------

TEST_F(CaptureProgram, SameHashesOnEveryRunAndWhereverTheSpanStarts) {
  ProgramRun whole = Capture("--fps 5 --hash");
  ASSERT_EQ(whole.exitCode, 0) << whole.stdErr;
  std::map<uint64_t, HashLine> all = ParseHashLines(whole.stdOut);
  ASSERT_GT(all.size(), 800u);
  EXPECT_EQ(all.begin()->first, 0u);
  EXPECT_EQ(all.rbegin()->first, all.size() - 1);  // no frame missing
  ProgramRun again = Capture("--fps 5 --hash");
  EXPECT_EQ(again.stdOut, whole.stdOut);

  struct Span {
    const char *from, *to;
    uint64_t first, last;
  } spans[] = {{"60", "70", 300, 349}, {"100.1", "101", 501, 504}, {"150", "150.2", 750, 750}};
  for (const Span& span : spans) {
    ProgramRun part = Capture(std::string("--fps 5 --hash --from ") + span.from + " --to " + span.to);
    ASSERT_EQ(part.exitCode, 0) << part.stdErr;
    std::map<uint64_t, HashLine> lines = ParseHashLines(part.stdOut);
    ASSERT_EQ(lines.size(), span.last - span.first + 1) << span.from;
    EXPECT_EQ(lines.begin()->first, span.first);
    for (const auto& [frame, line] : lines) {
      EXPECT_EQ(line.hash, all[frame].hash) << "frame " << frame;
      EXPECT_EQ(line.time, all[frame].time) << "frame " << frame;
    }
  }
  // The pictures change: a broken capture repeating one frame would pass the above.
  std::map<std::string, int> distinct;
  for (const auto& [frame, line] : all) ++distinct[line.hash];
  EXPECT_GT(distinct.size(), all.size() / 2);
}

TEST_F(CaptureProgram, TheSameFramesOnAnyNumberOfThreads) {
  // The whole production at 2 frames a second on a frame of odd sides (so
  // that the rows split unevenly), drawn by the demo thread alone and with
  // the full-frame passes on 3 and on 8 threads: every frame's hash alike.
  ProgramRun one = Capture("--fps 2 --size 853x481 --hash --threads 1");
  ASSERT_EQ(one.exitCode, 0) << one.stdErr;
  std::map<uint64_t, HashLine> reference = ParseHashLines(one.stdOut);
  ASSERT_GT(reference.size(), 340u);
  for (const char* threads : {"3", "8"}) {
    ProgramRun many = Capture(std::string("--fps 2 --size 853x481 --hash --threads ") + threads);
    ASSERT_EQ(many.exitCode, 0) << many.stdErr;
    std::map<uint64_t, HashLine> lines = ParseHashLines(many.stdOut);
    ASSERT_EQ(lines.size(), reference.size()) << threads << " threads";
    for (const auto& [frame, line] : lines)
      EXPECT_EQ(line.hash, reference[frame].hash) << "frame " << frame << " on " << threads << " threads";
  }
}

// ---- Per-entry profile --------------------------------------------------------------------

// One row per running entry and frame of the span, for the frames that show
// the timeline: the entries are those the script runs then, times are not negative.
TEST_F(CaptureProgram, TheProfileChargesEachFrameToItsRunningEntries) {
  ProgramRun run = Capture("--fps 5 --from 66 --to 68 --profile p.csv");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::istringstream lines(ReadWholeFile(dir.file("p.csv")));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "frame,entry,microseconds");
  std::map<int, std::set<std::string>> entries;
  while (std::getline(lines, line)) {
    size_t a = line.find(','), b = line.rfind(',');
    ASSERT_NE(a, b) << line;
    EXPECT_GE(std::stod(line.substr(b + 1)), 0.0) << line;
    entries[std::stoi(line.substr(0, a))].insert(line.substr(a + 1, b - a - 1));
  }
  // Frames 330-339 (66.0-67.8 s of video, 60.0-61.8 s of the timeline): the soft
  // bodies' section, then at 61.44 s the flares and the scroll text.
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.begin()->first, 330);
  EXPECT_TRUE(entries[330].count("dunorPHYSICS_MakeScene@46.080"));
  EXPECT_FALSE(entries[330].count("dunorBEZIER_Scene1@61.440"));
  EXPECT_TRUE(entries[338].count("dunorBEZIER_Scene1@61.440"));
  EXPECT_TRUE(entries[338].count("dunorSCROLL_Scene1@61.440"));
  EXPECT_FALSE(entries[338].count("dunorPHYSICS_MakeScene@46.080"));
}

// ---- Sound ----------------------------------------------------------------------------------

// Around the music's start: silence until the timeline starts, then the module
// from its first sample, at full volume, sample for sample.
TEST_F(CaptureProgram, SoundStartsWithTheTimelineAndIsTheModuleSampleForSample) {
  ProgramRun run = Capture("--fps 5 --from 4 --to 12 --wav a.wav");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  int64_t start = TimelineStartMs(run.stdErr);
  ASSERT_GT(start, 4000) << run.stdErr;
  ASSERT_LT(start, 12000);
  std::vector<int16_t> samples = WavSamples(ReadWholeFile(dir.file("a.wav")));
  ASSERT_EQ(samples.size(), size_t{8} * kRate * kChannels);
  size_t music = static_cast<size_t>((start - 4000) * kRate / 1000) * kChannels;
  std::vector<float> reference = ModuleReference(dir.file("dunor3.it"), (samples.size() - music) / kChannels);
  ASSERT_FALSE(reference.empty());
  for (size_t i = 0; i < music; ++i) ASSERT_EQ(samples[i], 0) << "sound before the timeline, sample " << i;
  size_t differing = 0, loud = 0, sidesApart = 0;
  for (size_t i = music; i < samples.size(); ++i) {
    differing += samples[i] != AtVolume(reference[i - music], 255);
    loud += std::abs(samples[i]) > 1000;
  }
  // Stereo in fact: the pad's voices are spread, so left and right differ.
  for (size_t i = music; i + 1 < samples.size(); i += kChannels) sidesApart += std::abs(samples[i] - samples[i + 1]) > 200;
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(loud, size_t{kRate} / 10);  // the opening pad is playing
  EXPECT_GT(sidesApart, size_t{kRate} / 10) << "left and right are the same: mono";
}

// Over the fade at the end: each frame's samples at the volume that
// "VolumenDown" set in that frame (255 - 255 × its fraction of the 7.68 s from
// timeline time 161.28 s, "GetVolumen" having stored 255), and the WAV ends
// with the last frame.
TEST_F(CaptureProgram, TheFadeLandsOnTheFramesThatSetIt) {
  // From 150 s of video on (the timeline starts a few seconds in): the fade and the end.
  ProgramRun run = Capture("--fps 5 --from 150 --wav a.wav --hash");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  int64_t start = TimelineStartMs(run.stdErr);
  ASSERT_GE(start, 0) << run.stdErr;
  ASSERT_EQ(start % (1000 / kFps), 0) << "the timeline starts between frames";
  std::map<uint64_t, HashLine> frames = ParseHashLines(run.stdOut);
  std::vector<int16_t> samples = WavSamples(ReadWholeFile(dir.file("a.wav")));
  ASSERT_FALSE(frames.empty());
  const size_t perFrame = kRate / kFps * kChannels;
  ASSERT_EQ(samples.size(), frames.size() * perFrame);
  uint64_t firstFrame = frames.begin()->first;
  size_t moduleOffset =
      static_cast<size_t>((firstFrame * 200 - static_cast<uint64_t>(start)) * kRate / 1000) * kChannels;
  std::vector<float> reference = ModuleReference(dir.file("dunor3.it"), (moduleOffset + samples.size()) / kChannels);
  int volume = 255, framesChecked = 0, framesFaded = 0;
  for (const auto& [frame, line] : frames) {
    int64_t now = static_cast<int64_t>(frame * 200) - start;  // the timeline's milliseconds in this frame
    if (now >= 161280 && now < 168960) {
      float fraction = static_cast<float>((now - 161280) / 7680.0);
      volume = static_cast<int>(255.0 - 255.0 * static_cast<double>(fraction));
      ++framesFaded;
    }
    size_t at = (frame - firstFrame) * perFrame;
    for (size_t i = 0; i < perFrame; ++i)
      ASSERT_EQ(samples[at + i], AtVolume(reference[moduleOffset + at + i], volume))
          << "frame " << frame << " (timeline " << now << " ms, volume " << volume << "), sample " << i;
    ++framesChecked;
  }
  EXPECT_EQ(framesFaded, 38);  // 161.4 s to 168.8 s
  EXPECT_LT(volume, 10);
  EXPECT_GT(framesChecked, 80);
}

// ---- Outputs and their failures ------------------------------------------------------------------

TEST_F(CaptureProgram, VideoHasTheFramesAndTheSound) {
  ProgramRun run = Capture("--fps 10 --from 45 --to 49 --video v.mp4 --png frames", "", 300);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_TRUE(Exists("v.mp4"));
  EXPECT_FALSE(Exists("v.mp4.part.mp4") || Exists("v.mp4.part-video.mp4") || Exists("v.mp4.part-audio.wav"));
  std::string probe = dir.file("probe.txt");
  ASSERT_EQ(RunShell("ffprobe -v error -count_frames -show_entries "
                         "stream=codec_name,pix_fmt,width,height,nb_read_frames,sample_rate,channels,duration "
                         "-of default=nw=1 v.mp4 > " + probe).exitCode,
            0);
  std::string info = ReadWholeFile(probe);
  for (const char* want : {"codec_name=h264", "pix_fmt=yuv420p", "width=400", "height=300", "nb_read_frames=40",
                           "codec_name=aac", "sample_rate=44100", "channels=2"})
    EXPECT_NE(info.find(want), std::string::npos) << want << " in\n" << info;
  // Frame 20 of the video is frame 470 of the capture (47 s): the same picture, up to the encoder's loss.
  ASSERT_EQ(RunShell("ffmpeg -v error -y -i v.mp4 -vf 'select=eq(n\\,20)' -frames:v 1 decoded.png").exitCode, 0);
  std::vector<uint8_t> images[2];
  const char* names[2] = {"decoded.png", "frames/frame_000470.png"};
  for (int i = 0; i < 2; ++i) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file(names[i]).c_str())) << names[i];
    image.format = PNG_FORMAT_RGB;
    images[i].resize(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, images[i].data(), 0, nullptr));
  }
  ASSERT_EQ(images[0].size(), images[1].size());
  double difference = 0, level = 0;
  for (size_t i = 0; i < images[0].size(); ++i) {
    difference += std::abs(images[0][i] - images[1][i]);
    level += images[1][i];
  }
  EXPECT_LT(difference / images[0].size(), 4.0);
  EXPECT_GT(level / images[1].size(), 5.0);  // not a black frame
}

// The encoder's settings reach x264 (it writes them into the stream), and at the
// defaults the video stays close to the frames: SSIM (ffmpeg's own filter) of
// at least 0.98 against the lossless PNG frames.
TEST_F(CaptureProgram, VideoTakesThePresetAndCrfAndKeepsTheFramesQuality) {
  ProgramRun run = Capture("--fps 10 --from 45 --to 47 --video v.mp4 --png frames", "", 300);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_EQ(RunShell("grep -a -o 'crf=[0-9.]*' v.mp4 > crf.txt; grep -a -c 'subme=2 ' v.mp4 > preset.txt; "
                     "ffmpeg -v error -i v.mp4 -framerate 10 -start_number 450 -i frames/frame_%06d.png "
                     "-lavfi '[1:v]format=yuv420p[reference];[0:v][reference]ssim=stats_file=-' -f null - > ssim.txt")
                .exitCode,
            0);
  EXPECT_EQ(ReadWholeFile(dir.file("crf.txt")), "crf=18.0\n");
  EXPECT_EQ(ReadWholeFile(dir.file("preset.txt")), "1\n");  // veryfast's sub-pixel refinement
  std::string ssim = ReadWholeFile(dir.file("ssim.txt"));
  int frames = 0;
  for (size_t at = ssim.find("All:"); at != std::string::npos; at = ssim.find("All:", at + 1), ++frames)
    EXPECT_GE(std::stod(ssim.substr(at + 4)), 0.98) << ssim.substr(at, 40);
  EXPECT_EQ(frames, 20);

  run = Capture("--fps 10 --from 45 --to 47 --video small.mp4 --preset ultrafast --crf 40", "", 300);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_EQ(RunShell("grep -a -o 'crf=[0-9.]*' small.mp4 > crf.txt; grep -a -c 'subme=0 ' small.mp4 > preset.txt")
                .exitCode,
            0);
  EXPECT_EQ(ReadWholeFile(dir.file("crf.txt")), "crf=40.0\n");
  EXPECT_EQ(ReadWholeFile(dir.file("preset.txt")), "1\n");  // ultrafast's
  EXPECT_LT(std::filesystem::file_size(dir.file("small.mp4")), std::filesystem::file_size(dir.file("v.mp4")));
}

TEST_F(CaptureProgram, OddFrameSizesMakeAVideoToo) {
  ProgramRun run = Capture("--fps 5 --size 201x151 --from 40 --to 42 --video v.mp4");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_EQ(RunShell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 v.mp4 > size.txt").exitCode, 0);
  EXPECT_NE(ReadWholeFile(dir.file("size.txt")).find("202,152"), std::string::npos);
}

struct FfmpegFault {
  const char* name;
  const char* script;   // the fake ffmpeg ("" for none at all)
  const char* message;  // what the capture says
};

class CaptureFfmpegFaults : public CaptureProgram, public ::testing::WithParamInterface<FfmpegFault> {};

// Without a working ffmpeg the other outputs are still complete, the failure is
// named, and no video (finished or partial) is left.
TEST_P(CaptureFfmpegFaults, LeaveTheOtherOutputsCompleteAndNoVideo) {
  ProgramRun run = Capture("--fps 5 --from 1 --to 4 --video v.mp4 --png frames --wav a.wav", FakePath(GetParam().script),
                           120);
  EXPECT_EQ(run.exitCode, 1) << run.stdErr;
  EXPECT_NE(run.stdErr.find(GetParam().message), std::string::npos) << run.stdErr;
  size_t first = run.stdErr.find("no video is written");
  EXPECT_NE(first, std::string::npos) << run.stdErr;
  EXPECT_EQ(run.stdErr.find("no video is written", first + 1), std::string::npos) << "named twice:\n" << run.stdErr;
  EXPECT_EQ(CountFiles("frames"), 15);
  EXPECT_EQ(ReadWholeFile(dir.file("a.wav")).size(), 44u + 3u * kRate * kChannels * 2);
  EXPECT_FALSE(Exists("v.mp4"));
  EXPECT_FALSE(Exists("v.mp4.part.mp4") || Exists("v.mp4.part-video.mp4") || Exists("v.mp4.part-audio.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureFfmpegFaults,
    ::testing::Values(FfmpegFault{"StopsReading", "/usr/bin/head -c 100000 > /dev/null; exit 1",
                                  "ffmpeg failed while encoding (it stopped reading (broken pipe), exit status 1)"},
                      FfmpegFault{"FailsAtTheEnd", "/bin/cat > /dev/null; exit 3",
                                  "ffmpeg failed to encode the frames (exit status 3)"},
                      FfmpegFault{"KilledBySignal", "/bin/cat > /dev/null; kill -9 $$",
                                  "ffmpeg failed to encode the frames (ffmpeg was ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without ffmpeg on the PATH a video is refused before any frame is drawn.
TEST_F(CaptureProgram, AVideoWithoutFfmpegIsRefusedBeforeAnyWork) {
  ProgramRun run = Capture("--fps 5 --video v.mp4 --png frames", FakePath(""), 60);
  EXPECT_EQ(run.exitCode, 2) << run.stdErr;
  EXPECT_NE(run.stdErr.find("capture: --video needs the ffmpeg program, which is not on the PATH"), std::string::npos)
      << run.stdErr;
  EXPECT_EQ(run.stdErr.find("timeline"), std::string::npos) << run.stdErr;
  EXPECT_FALSE(Exists("v.mp4") || Exists("frames"));
}

// An output that is a FIFO is refused at once, before any frame (without a
// reader it would hold the capture for good).
TEST_F(CaptureProgram, SpecialFilesAsOutputsAreRefusedAtOnce) {
  ASSERT_EQ(RunShell("mkfifo '" + dir.file("pipe") + "'").exitCode, 0);
  const std::pair<const char*, const char*> cases[] = {
      {"--wav pipe", "cannot write the WAV file pipe: not a regular file (a FIFO)"},
      {"--contact-sheet pipe", "cannot write the contact sheet pipe: not a regular file (a FIFO)"},
  };
  for (const auto& [arguments, message] : cases) {
    ProgramRun run = Capture(arguments, "", 20);
    EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.stdErr;
    EXPECT_NE(run.stdErr.find(std::string("capture: ") + message), std::string::npos) << run.stdErr;
  }
}

TEST_F(CaptureProgram, AFullDiskEndsTheCaptureWithAnError) {
  ProgramRun run = Capture("--fps 5 --wav /dev/full --hash", "", 120);
  EXPECT_EQ(run.exitCode, 1) << run.stdErr;
  EXPECT_NE(run.stdErr.find("cannot write /dev/full: No space left on device"), std::string::npos) << run.stdErr;
  // It stopped soon after the failure, not at the production's end.
  EXPECT_LT(ParseHashLines(run.stdOut).size(), 100u);
  // The device named as the output is left as it was (only a cut file goes).
  EXPECT_EQ(RunShell("test -c /dev/full").exitCode, 0) << "/dev/full is no longer a device";
}

// Runs `command` in the capture's folder inside a mount namespace of its own,
// after `mount` there; false when this machine does not allow one.
bool RunInMountNamespace(const std::string& folder, const std::string& mount, const std::string& command) {
  ChildOptions options = HeadlessOptions();
  options.folder = folder;
  if (RunShell("unshare -m true", options, 30).exitCode != 0) return false;
  ProgramRun run = RunShell("unshare -m sh -c '" + mount + " && " + command + "'", options, 300);
  return run.exitCode != 126 && run.exitCode != 127;
}

// A full disk (a small tmpfs) ends the capture with the system's error; the
// summary counts the frames really written, and a WAV file cut short is removed.
TEST_F(CaptureProgram, AFullDiskEndsTheCaptureWithAnErrorAndCountsWhatWasWritten) {
  std::string small = dir.file("small");
  ASSERT_EQ(RunShell("mkdir -p '" + small + "'").exitCode, 0);
  if (!RunInMountNamespace(dir.path(), "mount -t tmpfs -o size=600k tmpfs small",
                           TAVOLEN_BIN_DIR "/capture --fps 5 --wav small/a.wav --png small/frames --hash "
                                           "> out.txt 2> err.txt; echo $? > status.txt; ls small/frames | wc -l > "
                                           "count.txt; test -e small/a.wav && echo wav >> count.txt"))
    GTEST_SKIP() << "no mount namespace on this machine";
  std::string errors = ReadWholeFile(dir.file("err.txt"));
  EXPECT_EQ(ReadWholeFile(dir.file("status.txt")), "1\n") << errors;
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
  int pngs = std::atoi(ReadWholeFile(dir.file("count.txt")).c_str());
  EXPECT_GT(pngs, 0);
  EXPECT_NE(errors.find("capture: " + std::to_string(pngs) + " frames written (0-" + std::to_string(pngs - 1) + ","),
            std::string::npos)
      << pngs << " PNG files\n" << errors;
  EXPECT_EQ(ReadWholeFile(dir.file("count.txt")).find("wav"), std::string::npos) << "the cut WAV file stays";
  EXPECT_LT(ParseHashLines(ReadWholeFile(dir.file("out.txt"))).size(), 200u) << "it stopped soon after";
}

// A read-only folder is named as such, before any frame.
TEST_F(CaptureProgram, AReadOnlyFolderIsNamedAsSuch) {
  ASSERT_EQ(RunShell("mkdir -p '" + dir.file("ro") + "'").exitCode, 0);
  for (const char* output : {"--wav ro/a.wav", "--png ro/frames", "--video ro/v.mp4"}) {
    if (!RunInMountNamespace(dir.path(), "mount --bind -o ro ro ro",
                             std::string(TAVOLEN_BIN_DIR "/capture --hash ") + output +
                                 " > out.txt 2> err.txt; echo $? > status.txt"))
      GTEST_SKIP() << "no mount namespace on this machine";
    std::string errors = ReadWholeFile(dir.file("err.txt"));
    EXPECT_EQ(ReadWholeFile(dir.file("status.txt")), "2\n") << output << ": " << errors;
    EXPECT_NE(errors.find("Read-only file system"), std::string::npos) << output << ": " << errors;
  }
}

TEST_F(CaptureProgram, AReaderOfTheHashesThatGoesAwayEndsTheCaptureWithAnError) {
  ChildOptions options = HeadlessOptions();
  options.folder = dir.path();
  RunShell("(" TAVOLEN_BIN_DIR "/capture --fps 5 --hash --wav a.wav 2> err.txt; echo $? > status.txt) | head -c 100 "
           "> /dev/null",
           options, 120);
  std::string errors = ReadWholeFile(dir.file("err.txt"));
  EXPECT_EQ(ReadWholeFile(dir.file("status.txt")), "1\n") << errors;
  EXPECT_NE(errors.find("cannot write the hashes: Broken pipe"), std::string::npos) << errors;
  // The sound written so far is a complete WAV file.
  std::string wav = ReadWholeFile(dir.file("a.wav"));
  ASSERT_GE(wav.size(), 44u);
  uint32_t data = 0;
  std::memcpy(&data, wav.data() + 40, 4);
  EXPECT_EQ(data + 44, wav.size());
}

TEST_F(CaptureProgram, ProgressLineOnlyOnATerminal) {
  ProgramRun plain = Capture("--fps 5 --to 30 --hash");
  ASSERT_EQ(plain.exitCode, 0) << plain.stdErr;
  EXPECT_EQ(plain.stdErr.find('\r'), std::string::npos) << plain.stdErr;
  // `script` gives the program a terminal.
  std::string command = "cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 120 script -qec '" +
                        TAVOLEN_BIN_DIR "/capture --fps 5 --hash >/dev/null' /dev/null > tty.txt 2>&1";
  ASSERT_EQ(RunShell(command, {}, 180).exitCode, 0);
  std::string shown = ReadWholeFile(dir.file("tty.txt"));
  EXPECT_NE(shown.find("\rcapture: frame "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(100%)"), std::string::npos) << shown;
}

// An interrupt at any moment, from the start-up on (when the outputs' probe
// files and the working files come to be), leaves no video and no working
// file. Once the frames run it is named; SIGTERM is taken like SIGINT.
TEST_F(CaptureProgram, AnInterruptedCaptureLeavesNoVideo) {
  struct Case {
    const char* signal;
    const char* after;  // seconds
    bool named;         // late enough that the capture surely runs
  };
  const Case cases[] = {{"INT", "0.05", false}, {"INT", "0.2", false}, {"INT", "3", true}, {"TERM", "3", true}};
  for (const Case& c : cases) {
    std::string command = "cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout -s " + c.signal + " " +
                          c.after + " " TAVOLEN_BIN_DIR "/capture --size 1280x720 --video v.mp4 > out.txt 2> err.txt";
    int status = RunShell(command).exitCode;
    std::string errors = ReadWholeFile(dir.file("err.txt"));
    SCOPED_TRACE(std::string(c.signal) + " after " + c.after + " s");
    EXPECT_NE(status, 0);
    if (c.named) {
      EXPECT_NE(errors.find("capture: interrupted"), std::string::npos) << errors;
    }
    EXPECT_FALSE(Exists("v.mp4") || Exists("v.mp4.part.mp4") || Exists("v.mp4.part-video.mp4") ||
                 Exists("v.mp4.part-audio.wav"));
  }
}

TEST_F(CaptureProgram, ContactSheetShowsTheFramesAskedFor) {
  ProgramRun run = Capture("--fps 5 --to 20 --contact-sheet sheet.png --every 5");
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("sheet.png").c_str()));
  // Frames at 0, 5, 10 and 15 s: one row of four 320 x 240 copies.
  EXPECT_EQ(image.width, 4u * 328 + 8);
  EXPECT_EQ(image.height, 240u + 16 + 8 + 8);
  png_image_free(&image);
}

// A tiny interval late in the production takes every frame of the span, at once.
TEST_F(CaptureProgram, ContactSheetWithATinyIntervalTakesEveryFrame) {
  ProgramRun run = Capture("--fps 5 --from 100 --to 102 --contact-sheet sheet.png --every 0.000001", "", 60);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("sheet.png").c_str()));
  EXPECT_EQ(image.width, 5u * 328 + 8);              // ten frames: two rows of five
  EXPECT_EQ(image.height, 2u * (240 + 16 + 8) + 8);
  png_image_free(&image);
}

}  // namespace capture_program
