// The whole production through the look meter at 10 frames per second and
// 400 x 300: no washed-out span, at most three flashes in any second, no
// frozen span or flat slab, text that reads against what lies behind it
// (the limits of tools/capture/look_meter.h), and the report's figures in
// the production's clock.
#include "capture_runs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace production_look {

// "name value ..." lines of the report: the first word after the name.
std::map<std::string, std::string> Figures(const std::string& report) {
  std::map<std::string, std::string> figures;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, value;
    if (words >> name >> value) figures.emplace(name, value);
  }
  return figures;
}

TEST(ProductionLook, TheWholeProductionKeepsTheLimits) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunCapture("--fps 10 --look " + dir.file("look.txt"), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::string report = ReadWholeFile(dir.file("look.txt"));
  std::map<std::string, std::string> f = Figures(report);
  ASSERT_TRUE(f.count("verdict")) << report;
  EXPECT_EQ(f["verdict"], "pass") << report;
  // The production's clock: the timeline from 0 to the music's end (168.96 s,
  // and the frame that shows it).
  std::smatch span;
  ASSERT_TRUE(std::regex_search(report, span, std::regex(R"(\((\d+\.\d+)-(\d+\.\d+) s\))"))) << report;
  EXPECT_EQ(span[1], "0.000");
  EXPECT_GE(std::stod(span[2]), 168.96);
  EXPECT_LE(std::stod(span[2]), 169.2);
  EXPECT_LE(std::stod(f["washed_out_longest"]), 0.5) << report;
  EXPECT_LE(std::stoi(f["flashes_per_second_max"]), 3) << report;
  EXPECT_LE(std::stod(f["frozen_longest"]), 1.0) << report;
  EXPECT_LE(std::stod(f["flat_longest"]), 2.0) << report;
  EXPECT_EQ(std::stod(f["text_below_4.5_seconds"]), 0.0) << report;
  // The scroll runs from bar 33 into bar 50 (34.56 s, less its first empty rows).
  EXPECT_GT(std::stod(f["text_seconds"]), 25.0) << report;
  EXPECT_GE(std::stod(f["text_contrast_min"]), 4.5) << report;
  // The picture is neither a black screen nor a white one.
  EXPECT_GT(std::stod(f["mean_brightness"]), 0.1) << report;
  EXPECT_LT(std::stod(f["near_white_seconds"]), 2.0) << report;
  EXPECT_GT(std::stod(f["mean_contrast"]), 0.1) << report;
}

}  // namespace production_look
