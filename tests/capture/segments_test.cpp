// The segmented capture's parts: how the span is cut, and the soundtracks joined.
#include "tools/capture/segments.h"
#include "tools/capture/wav_file.h"
#include "platform/process.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

namespace capture_segments_parts {

// The cost of part k: drawing the frames before it (share r) and its own.
double PartCost(const std::vector<uint64_t>& bounds, size_t k, double r) {
  return r * static_cast<double>(bounds[k]) + static_cast<double>(bounds[k + 1] - bounds[k]);
}

TEST(SegmentBounds, TileTheSpanWithBalancedParts) {
  struct Case {
    uint64_t first, end;
    uint32_t segments;
    double share;
  };
  const Case cases[] = {{0, 10345, 4, 0.2}, {0, 10345, 8, 0.2},  {3000, 5000, 3, 0.2}, {0, 10345, 4, 0.0},
                        {0, 100, 7, 0.5},   {5, 6, 4, 0.2},      {10, 13, 8, 0.2},     {0, 10345, 64, 0.9},
                        {0, 10345, 1, 0.2}, {123, 10345, 5, 0.35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.end) + " in " + std::to_string(c.segments));
    std::vector<uint64_t> b = CAP_SegmentBounds(c.first, c.end, c.segments, c.share);
    uint64_t parts = std::min<uint64_t>(c.segments, c.end - c.first);
    ASSERT_EQ(b.size(), parts + 1);
    EXPECT_EQ(b.front(), c.first);
    EXPECT_EQ(b.back(), c.end);
    for (size_t k = 0; k + 1 < b.size(); ++k) EXPECT_LT(b[k], b[k + 1]) << "part " << k;
    if (c.end - c.first < 100 * parts) continue;  // too short for rounding not to matter
    double low = 1e300, high = 0;
    for (size_t k = 0; k + 1 < b.size(); ++k) {
      low = std::min(low, PartCost(b, k, c.share));
      high = std::max(high, PartCost(b, k, c.share));
    }
    // Whole frames: within a frame or two, or a hundredth where the parts are
    // mostly drawing (many parts, drawing dear).
    EXPECT_LE(high - low, std::max(2.0, 0.01 * high)) << "parts of unequal work";
  }
  // Drawing costs something: the first part is the longest, the last the shortest.
  std::vector<uint64_t> b = CAP_SegmentBounds(0, 10345, 4, 0.2);
  EXPECT_GT(b[1] - b[0], b[4] - b[3]);
  EXPECT_TRUE(CAP_SegmentBounds(7, 7, 4, 0.2).size() == 1);
}

TEST(SegmentSound, PartsJoinSampleForSampleAndBadPartsAreRefused) {
  TempDir dir;
  std::vector<std::string> parts;
  std::vector<int16_t> all;
  for (int part = 0; part < 3; ++part) {
    CAP_WavFile wav;
    parts.push_back(dir.file("part" + std::to_string(part) + ".wav"));
    ASSERT_TRUE(CAP_WavOpen(&wav, parts.back(), 44100, 2, 16));
    std::vector<int16_t> samples(2 * (100 + 37 * part));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(part * 1000 + i * 7 - 300);
    ASSERT_TRUE(CAP_WavWrite(&wav, samples.data(), samples.size() * 2));
    ASSERT_TRUE(CAP_WavClose(&wav));
    all.insert(all.end(), samples.begin(), samples.end());
  }
  std::string error;
  ASSERT_TRUE(CAP_JoinWavFiles(parts, dir.file("joined.wav"), &error)) << error;
  CAP_WavFile whole;
  ASSERT_TRUE(CAP_WavOpen(&whole, dir.file("whole.wav"), 44100, 2, 16));
  ASSERT_TRUE(CAP_WavWrite(&whole, all.data(), all.size() * 2));
  ASSERT_TRUE(CAP_WavClose(&whole));
  EXPECT_EQ(ReadWholeFile(dir.file("joined.wav")), ReadWholeFile(dir.file("whole.wav")));

  // A part cut short, one of another format, one that is no WAV at all.
  std::string bytes = ReadWholeFile(parts[1]);
  WriteWholeFile(dir.file("short.wav"), bytes.substr(0, bytes.size() - 10));
  CAP_WavFile mono;
  ASSERT_TRUE(CAP_WavOpen(&mono, dir.file("mono.wav"), 44100, 1, 16));
  ASSERT_TRUE(CAP_WavClose(&mono));
  WriteWholeFile(dir.file("text.wav"), std::string(100, 'x'));
  struct Bad {
    const char* name;
    const char* message;
  };
  const Bad bad[] = {{"short.wav", "is shorter than its header says"},
                     {"mono.wav", "has another sound format than the first part"},
                     {"text.wav", "is not a PCM WAV file"},
                     {"missing.wav", "is not a PCM WAV file"}};
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(CAP_JoinWavFiles({parts[0], dir.file(b.name)}, dir.file("out.wav"), &error)) << b.name;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.name << ": " << error;
  }
  EXPECT_FALSE(CAP_JoinWavFiles({}, dir.file("out.wav"), &error));
}

// The processes a segmented capture runs: standard output into a file,
// standard error read without waiting to its end, the exit status, a signal.
TEST(Workers, OutputGoesToItsFileErrorsToThePipeAndTheStatusBack) {
  TempDir dir;
  std::string error;
  SYS_Process* worker = SYS_StartWorker(
      {"sh", "-c", "echo out; echo first >&2; sleep 0.2; printf 'second\\nlast' >&2; exit 3"}, dir.file("out.txt"),
      &error);
  ASSERT_NE(worker, nullptr) << error;
  std::string errors;
  int rounds = 0;
  while (SYS_ReadWorkerErrors(worker, &errors) && rounds++ < 200) SYS_WaitForWorkers({worker}, 100);
  EXPECT_EQ(errors, "first\nsecond\nlast");
  EXPECT_EQ(SYS_FinishProcess(worker, &error), 3);
  EXPECT_EQ(ReadWholeFile(dir.file("out.txt")), "out\n");

  worker = SYS_StartWorker({"sleep", "30"}, "", &error);
  ASSERT_NE(worker, nullptr) << error;
  SYS_SignalProcess(worker, SIGTERM);
  error.clear();
  EXPECT_EQ(SYS_FinishProcess(worker, &error), -1);
  EXPECT_NE(error.find("ended by signal 15"), std::string::npos) << error;

  EXPECT_EQ(SYS_StartWorker({"no-such-program-here"}, "", &error), nullptr);
  EXPECT_NE(error.find("no-such-program-here"), std::string::npos) << error;
  EXPECT_EQ(SYS_StartWorker({"true"}, dir.file("missing/out.txt"), &error), nullptr);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_GT(SYS_ProcessId(), 0);
  EXPECT_NE(SYS_ParentProcessId(), SYS_ProcessId());
}

}  // namespace capture_segments_parts
