// Exit status: the first failure of a run decides it and is named once on
// standard error; every kind has its own non-zero value and name.
#include "shell/exit_status.h"
#include "runtime/log.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The recorded failure is shared by the whole process and the first one sticks, so it is cleared
// before and after each test. Without that, a failure from one test would decide the status seen
// by the next.
class ExitStatus : public ::testing::Test {
 protected:
  void SetUp() override { EXIT_Reset(); }
  void TearDown() override { EXIT_Reset(); }
};

TEST_F(ExitStatus, ZeroUntilSomethingFails) { EXPECT_EQ(EXIT_Status(), 0); }

TEST_F(ExitStatus, TheFirstFailureWinsAndIsNamedOnce) {
  ::testing::internal::CaptureStderr();
  // Two failures of different kinds follow each other. Comparing the whole captured text, not
  // searching in it, proves that the second one prints nothing.
  EXIT_Fail(EXIT_LOG, "Unable to init Log System");
  EXIT_Fail(EXIT_WINDOW, "Can't create window handle");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(EXIT_Status(), EXIT_LOG);
  EXPECT_EQ(err, "intro: log failure: Unable to init Log System\n");
}

TEST_F(ExitStatus, TheLineNamesTheProgramThatFailed) {
  EXIT_SetProgramName("capture");
  ::testing::internal::CaptureStderr();
  EXIT_Fail(EXIT_SCENE, "The letters scene could not start");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Null brings back the default name, "intro", which the other tests expect at the start of the
  // line.
  EXIT_SetProgramName(nullptr);
  EXPECT_EQ(err, "capture: scene initialisation failure: The letters scene could not start\n");
}

TEST_F(ExitStatus, WithoutATextTheLastLoggedErrorIsNamed) {
  LogCapture log;  // keeps the error box off the screen
  // Logged before the capture begins, so whatever the log itself prints stays out of the text
  // compared below. The expected line holds the formatted message, with the file name filled in.
  LOG_Error("Could not open file: %s", "dunor3.tdf");
  ::testing::internal::CaptureStderr();
  EXIT_Fail(EXIT_ARCHIVE, nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(EXIT_Status(), EXIT_ARCHIVE);
  EXPECT_EQ(err, "intro: archive failure: Could not open file: dunor3.tdf\n");
}

TEST_F(ExitStatus, EveryKindHasItsOwnValueAndName) {
  // The list is kept by hand: a new kind is checked only once it is added here.
  const EXIT_Kind kinds[] = {EXIT_CONFIG, EXIT_DISPLAY, EXIT_LOG,   EXIT_WINDOW, EXIT_THREAD,
                             EXIT_ENGINE, EXIT_ARCHIVE, EXIT_SCENE, EXIT_SCRIPT};
  std::set<int> values;
  std::set<std::string> names;
  for (EXIT_Kind kind : kinds) {
    EXPECT_GT(kind, 1) << "0 is success, 1 is left to the C library and the shell";
    EXPECT_LT(kind, 126) << "126 and above mean the shell could not run the program";
    values.insert(kind);
    names.insert(EXIT_KindName(kind));
  }
  // A set drops duplicates, so its size equals the nine kinds only if no two share a value; the
  // names work the same way.
  EXPECT_EQ(values.size(), std::size(kinds));
  EXPECT_EQ(names.size(), std::size(kinds));
  // The printed line adds the word "failure" after the name, so a kind with this name would read
  // "failure failure".
  EXPECT_EQ(names.count("failure"), 0u);
  EXPECT_STREQ(EXIT_KindName(EXIT_SCENE), "scene initialisation");
}

}  // namespace
