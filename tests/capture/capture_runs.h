// Test helpers for the capture program: running it in a folder and reading
// what it reports.
#pragma once
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

// One line of `capture --hash`: frame number, time in seconds, SHA-256.
struct HashLine {
  uint64_t frame = 0;
  std::string time, hash;
};

// The hash lines by frame number; lines that are not hash lines are skipped.
std::map<uint64_t, HashLine> ParseHashLines(const std::string& text);
// The video time at which the production's timeline started, in milliseconds,
// from the capture's summary ("the timeline started at 6.000 s"); -1 when missing.
int64_t TimelineStartMs(const std::string& standardError);
// Runs build/bin/capture with `arguments` in `folder` (see RunProgram).
ProgramRun RunCapture(const std::string& arguments, const std::string& folder, const std::string& environment = "",
                      int timeoutSeconds = 300);

// A test with the production's data copied into a folder of its own, where
// the capture program runs.
class CaptureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CopyProductionData(dir.path())); }
  ProgramRun Capture(const std::string& arguments, const std::string& environment = "", int timeout = 300) {
    return RunCapture(arguments, dir.path(), environment, timeout);
  }
  bool Exists(const std::string& name) { return RunShell("test -e '" + dir.file(name) + "'").exitCode == 0; }
  TempDir dir;
};
