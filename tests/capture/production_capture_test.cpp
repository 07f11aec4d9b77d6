// The whole production as a regression test: captured at 5 frames per second
// at 400 x 300, the hashes of chosen frames (one every 4 s of video, the first
// frame of every base sequence of data/dunor3.tgf, and the last frame) must be
// those listed in tests/golden/capture/production_hashes.txt. On a difference
// the test names the frames and writes them as PNG files (and the listed
// frames' contact sheet) into build/bin/capture-actual/ for a person to look
// at. TAVOLEN_UPDATE_GOLDEN=1 writes the list instead (look at the contact
// sheet, build/bin/capture-actual/contact_sheet.png, before committing it).
#include "capture_runs.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace production_regression {

constexpr uint32_t kFps = 5;
constexpr uint64_t kEveryFrames = 20;  // 4 s
constexpr size_t kMaxPictures = 12;    // frames written as pictures on a difference
const std::string kGolden = std::string(TAVOLEN_SOURCE_DIR) + "/tests/golden/capture/production_hashes.txt";
const std::string kActual = std::string(TAVOLEN_BIN_DIR) + "/capture-actual";

struct Chosen {
  uint64_t frame;
  std::string label;
};

// The base sequences of the production's script: start in milliseconds and name.
std::vector<std::pair<int64_t, std::string>> BaseSequences() {
  std::vector<std::pair<int64_t, std::string>> bases;
  TempDir dir;
  std::string command = TAVOLEN_BIN_DIR "/guio dump " TAVOLEN_SOURCE_DIR "/data/dunor3.tgf > " + dir.file("dump.txt");
  if (RunShell(command).exitCode != 0) return bases;
  std::istringstream in(ReadWholeFile(dir.file("dump.txt")));
  std::string kind, name;
  int64_t start, end, scale, duration, delay;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (words >> kind >> start >> end >> scale >> duration >> delay >> name && kind == "base") bases.push_back({start, name});
  }
  return bases;
}

// Every 4 s of video, the first frame of each base sequence, the last frame.
std::vector<Chosen> ChooseFrames(uint64_t frameCount, int64_t timelineStartMs) {
  std::map<uint64_t, std::string> chosen;
  for (uint64_t frame = 0; frame < frameCount; frame += kEveryFrames) chosen[frame] = "every 4 s";
  for (const auto& [start, name] : BaseSequences()) {
    uint64_t ms = static_cast<uint64_t>(timelineStartMs + start);
    uint64_t frame = (ms * kFps + 999) / 1000;
    chosen[frame] = "first frame of " + name + " (timeline " + std::to_string(start) + " ms)";
  }
  chosen[frameCount - 1] = "last frame";
  std::vector<Chosen> list;
  for (const auto& [frame, label] : chosen) list.push_back({frame, label});
  return list;
}

struct GoldenList {
  uint64_t frames = 0;
  std::string timeline;
  std::map<uint64_t, std::pair<std::string, std::string>> hashes;  // frame -> hash, label
};

GoldenList ReadGolden() {
  GoldenList golden;
  std::istringstream in(ReadWholeFile(kGolden));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "frames") words >> golden.frames;
    else if (first == "timeline") words >> golden.timeline;
    else {
      std::string time, hash, label;
      words >> time >> hash;
      std::getline(words, label);
      golden.hashes[std::stoull(first)] = {hash, label};
    }
  }
  return golden;
}

void WriteGolden(uint64_t frameCount, const std::string& timeline, const std::vector<Chosen>& chosen,
                 std::map<uint64_t, HashLine>& lines) {
  std::ofstream out(kGolden);
  out << "# The production as `capture --fps 5 --hash` sees it at 400x300 (see\n"
         "# tests/capture/production_capture_test.cpp): frame, time in seconds,\n"
         "# SHA-256 of its pixels, why it was chosen. Regenerate with\n"
         "# TAVOLEN_UPDATE_GOLDEN=1 build/bin/production_capture_test after looking\n"
         "# at build/bin/capture-actual/contact_sheet.png.\n";
  out << "frames " << frameCount << "\n";
  out << "timeline " << timeline << "\n";
  for (const Chosen& c : chosen) out << c.frame << " " << lines[c.frame].time << " " << lines[c.frame].hash << " " << c.label << "\n";
}

// Writes frames as PNG files into kActual with the capture itself; the paths.
std::vector<std::string> WritePictures(const std::string& folder, const std::vector<uint64_t>& frames) {
  std::vector<std::string> paths;
  RunShell("mkdir -p " + kActual);
  for (uint64_t frame : frames) {
    if (paths.size() == kMaxPictures) break;
    std::string from = std::to_string(frame / kFps) + "." + std::to_string(frame % kFps * 2);
    std::string to = std::to_string((frame + 1) / kFps) + "." + std::to_string((frame + 1) % kFps * 2);
    RunCapture("--fps 5 --from " + from + " --to " + to + " --png " + kActual, folder);
    char name[32];
    std::snprintf(name, sizeof(name), "/frame_%06llu.png", static_cast<unsigned long long>(frame));
    paths.push_back(kActual + name);
  }
  return paths;
}

TEST(ProductionCapture, ChosenFramesHaveTheirListedHashes) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunCapture("--fps 5 --hash --contact-sheet " + dir.file("sheet.png"), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::map<uint64_t, HashLine> lines = ParseHashLines(run.stdOut);
  int64_t timelineMs = TimelineStartMs(run.stdErr);
  ASSERT_GE(timelineMs, 0) << run.stdErr;
  ASSERT_FALSE(lines.empty());
  uint64_t frameCount = lines.rbegin()->first + 1;
  ASSERT_EQ(lines.size(), frameCount) << "frames missing from the capture";
  std::string timeline = std::to_string(timelineMs / 1000) + "." + std::to_string(1000 + timelineMs % 1000).substr(1);
  std::vector<Chosen> chosen = ChooseFrames(frameCount, timelineMs);
  ASSERT_GE(chosen.size(), 40u + 9u) << "the script's base sequences were not read";

  RunShell("mkdir -p " + kActual + " && cp " + dir.file("sheet.png") + " " + kActual + "/contact_sheet.png");
  if (GOLDEN_Updating()) {
    WriteGolden(frameCount, timeline, chosen, lines);
    GTEST_SKIP() << "wrote " << kGolden << "; look at " << kActual << "/contact_sheet.png";
  }

  GoldenList golden = ReadGolden();
  ASSERT_FALSE(golden.hashes.empty()) << "missing " << kGolden << " (TAVOLEN_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(frameCount, golden.frames) << "the production's length in frames changed";
  EXPECT_EQ(timeline, golden.timeline) << "the timeline starts at another time";
  std::vector<uint64_t> differing;
  std::string report;
  for (const auto& [frame, want] : golden.hashes) {
    auto got = lines.find(frame);
    std::string hash = got == lines.end() ? "(no such frame)" : got->second.hash;
    if (hash == want.first) continue;
    differing.push_back(frame);
    report += "  frame " + std::to_string(frame) + " (" + (got == lines.end() ? "?" : got->second.time) + " s," +
              want.second + "): listed " + want.first.substr(0, 16) + "..., captured " + hash.substr(0, 16) + "...\n";
  }
  if (differing.empty()) return;
  std::vector<std::string> pictures = WritePictures(dir.path(), differing);
  std::string written;
  for (const std::string& path : pictures) written += "  " + path + "\n";
  ADD_FAILURE() << differing.size() << " of " << golden.hashes.size() << " listed frames differ:\n"
                << report << "the captured frames are in\n"
                << written << "the whole production at a glance: " << kActual << "/contact_sheet.png\n"
                << "after an intended change: TAVOLEN_UPDATE_GOLDEN=1 " TAVOLEN_BIN_DIR "/production_capture_test";
}

}  // namespace production_regression
