// The production at 1920 x 1080 looks like the production at 400 x 300, section
// by section: both captured at one frame per second, compared by lookcompare
// (mean brightness within 0.8-1.25 times, near-black share within 10 points).
#include "capture_runs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(LookCompare, EverySectionAt1080pLooksLikeThe400x300Production) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun small = RunCapture("--fps 1 --png " + dir.file("small"), dir.path());
  ASSERT_EQ(small.exitCode, 0) << small.stdErr;
  ProgramRun large = RunCapture("--fps 1 --size 1920x1080 --png " + dir.file("large"), dir.path());
  ASSERT_EQ(large.exitCode, 0) << large.stdErr;
  int64_t startMs = TimelineStartMs(small.stdErr);
  ASSERT_GE(startMs, 0) << small.stdErr;
  ASSERT_EQ(TimelineStartMs(large.stdErr), startMs);
  ProgramRun dump = RunProgram("guio", "dump " TAVOLEN_SOURCE_DIR "/data/dunor3.tgf");
  ASSERT_EQ(dump.exitCode, 0) << dump.stdErr;
  WriteWholeFile(dir.file("dump.txt"), dump.stdOut);
  ProgramRun verdict =
      RunProgram("lookcompare",
                 "--fps 1 --start " + std::to_string(static_cast<double>(startMs) / 1000.0) + " --sections " +
                     dir.file("dump.txt") + " " + dir.file("small") + " " + dir.file("large"));
  EXPECT_EQ(verdict.exitCode, 0) << verdict.stdOut << verdict.stdErr;
  // One line per base sequence of the script and one for the loading screens, each passing.
  std::istringstream lines(verdict.stdOut);
  std::string line;
  int sections = 0, passed = 0;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    ++sections;
    passed += line.size() >= 4 && line.compare(line.size() - 4, 4, "pass") == 0;
  }
  EXPECT_GE(sections, 10) << verdict.stdOut;
  EXPECT_EQ(passed, sections) << verdict.stdOut;
}
