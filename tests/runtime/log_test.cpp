// Log formats, counter, indentation, error rules and limits.
#include "runtime/log.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(Log, LinesWithoutFileReachDebuggerOutputOnly) {
  TempDir dir;
  LogCapture capture;
  // A file name is given although file logging is off; the last check makes sure that no such file
  // was created.
  ASSERT_TRUE(LOG_Init(false, "log.txt"));
  LOG_Message("hello %d", 7);
  LOG_Close();
  ASSERT_EQ(capture.lines().size(), 3u);
  EXPECT_EQ(capture.lines()[0], "(  1) - Starting Log-System\n");
  EXPECT_EQ(capture.lines()[1], "(  2) - hello 7\n");
  EXPECT_EQ(capture.lines()[2], "(  3) - Finishing Log-System\n");
  EXPECT_FALSE(std::ifstream(dir.file("log.txt")).good());
}

TEST(Log, FileHoldsTheSameLinesAsTheDebuggerOutput) {
  TempDir dir;
  LogCapture capture;
  ASSERT_TRUE(LOG_Init(true, "log.txt"));
  // Block titles stand in brackets, take no number and do not advance the counter. Each open block
  // indents by two spaces, so "deeper" gets number 3 behind four spaces, and the two ends bring
  // "outside" back to the margin.
  LOG_Begin("Initializing MUSIC System");
  LOG_Message("inside");
  LOG_Begin("nested %s", "block");
  LOG_Message("deeper");
  LOG_End();
  LOG_End();
  LOG_Message("outside");
  // Written and flushed line by line: readable before the log is closed.
  std::string beforeClose = ReadWholeFile(dir.file("log.txt"));
  LOG_Close();
  const std::string expected =
      "(  1) - Starting Log-System\n"
      "[- Initializing MUSIC System -]\n"
      "  (  2) - inside\n"
      "  [- nested block -]\n"
      "    (  3) - deeper\n"
      "(  4) - outside\n";
  EXPECT_EQ(beforeClose, expected);
  EXPECT_EQ(ReadWholeFile(dir.file("log.txt")), expected + "(  5) - Finishing Log-System\n");
  EXPECT_EQ(capture.text(), expected + "(  5) - Finishing Log-System\n");
}

TEST(Log, InitFailsWhenTheFileCannotBeOpened) {
  LogCapture capture;
  EXPECT_FALSE(LOG_Init(true, "/nonexistent-folder/log.txt"));
  // Even the starting line is held back when the file cannot be opened.
  EXPECT_TRUE(capture.lines().empty());
}

// Occurrences of `fragment` in `text`.
int Count(const std::string& text, const std::string& fragment) {
  int count = 0;
  // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

TEST(Log, AFileThatCannotBeWrittenIsReportedOnceOnStandardError) {
  // Every write to this device fails as on a full disk.
  for (int run = 0; run < 2; ++run) {
    LogCapture capture;
    // Capturing starts before LOG_Init because its starting line is already the first write that
    // fails. The second run shows that the report is due once per log, not once per process.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LOG_Init(true, "/dev/full"));
    for (int i = 0; i < 20; ++i) LOG_Message("line %d", i);
    LOG_Begin("block");
    LOG_Error("an error");
    LOG_Close();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "cannot write the log file /dev/full: No space left on device"), 1) << err;
    EXPECT_EQ(Count(err, "\n"), 1) << err;
    // The debugger output still gets every line.
    EXPECT_EQ(capture.lines().size(), 24u);
    EXPECT_EQ(capture.boxes().size(), 1u);
  }
}

TEST(Log, AFileThatCanBeWrittenReportsNothing) {
  TempDir dir;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LOG_Init(true, "log.txt"));
  LOG_Message("fine");
  LOG_Close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Log, EndAtLevelZeroStaysAtZero) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(false, "log.txt");
  // If surplus ends took the level below zero, the block opened next would not indent its message
  // by two spaces.
  LOG_End();
  LOG_End();
  LOG_Begin("b");
  LOG_Message("x");
  LOG_Close();
  EXPECT_EQ(capture.lines()[1], "[- b -]\n");
  EXPECT_EQ(capture.lines()[2], "  (  2) - x\n");
}

TEST(Log, ErrorShowsBoxAndFirstErrorClosesItsBlockWhenLoggingToFile) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(true, "log.txt");
  LOG_Begin("outer");
  LOG_Begin("load");
  // With a file in use, the first error closes the innermost block: the level drops from 2 to 1,
  // and "after first" is indented by two spaces. The second error leaves the level at 1. Errors
  // take no number, so the messages get 2 and 3.
  LOG_Error("Opening File %s", "x.gif");
  LOG_Message("after first");
  LOG_Error("second");
  LOG_Message("after second");
  LOG_Close();
  std::string file = ReadWholeFile(dir.file("log.txt"));
  EXPECT_NE(file.find("ERROR - Opening File x.gif \n  (  2) - after first\n"), std::string::npos);
  EXPECT_NE(file.find("ERROR - second \n  (  3) - after second\n"), std::string::npos);
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "ERROR - Opening File x.gif \n");
  EXPECT_EQ(capture.boxes()[0].caption, "TalorvexSysWin31");
}

TEST(Log, ErrorWithoutFileKeepsTheLevel) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(false, "log.txt");
  LOG_Begin("load");
  LOG_Error("bad");
  LOG_Message("still inside");
  LOG_End();
  LOG_Close();
  EXPECT_EQ(capture.lines()[2], "ERROR - bad \n");
  // Without a file the error leaves the block open, so the message stays indented and the block
  // needs its own LOG_End.
  EXPECT_EQ(capture.lines()[3], "  (  2) - still inside\n");
  EXPECT_EQ(capture.boxes().size(), 1u);
}

TEST(Log, OverlongTextAndDeepNestingAreCutSafely) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(false, "log.txt");
  std::string longText(2000, 'x');
  LOG_Message("%s", longText.c_str());
  LOG_Error("%s", longText.c_str());
  // At two spaces per level, 300 blocks would need 600 characters of indentation, far more than a
  // line may hold.
  for (int i = 0; i < 300; ++i) LOG_Begin("level");
  LOG_Message("deep");
  for (int i = 0; i < 300; ++i) LOG_End();
  LOG_Close();
  for (const std::string& line : capture.lines()) {
    EXPECT_LE(line.size(), 255u);
    // The line end has to survive the cut, or the next line would be glued to this one.
    EXPECT_EQ(line.back(), '\n');
  }
  EXPECT_EQ(capture.lines()[1].substr(0, 8), "(  2) - ");
  // All levels are closed again, so there is no indentation left. The number is 4 because only the
  // starting line, the long message and "deep" were counted before it.
  EXPECT_EQ(capture.lines().back(), "(  4) - Finishing Log-System\n");
}

TEST(Log, LineIsNeverUsedAsAFormatAgain) {
  TempDir dir;
  LogCapture capture;
  LOG_Init(false, "log.txt");
  // If the finished line were used as a format, %s and %n would look for arguments that do not
  // exist, and %n would even write through one.
  LOG_Message("%s", "100% %s %n");
  LOG_Close();
  EXPECT_EQ(capture.lines()[1], "(  2) - 100% %s %n\n");
}


// Lines before LOG_Init reach the debugger output without a number, so the
// numbers a reader sees start once, at "Starting Log-System"; a text's own
// line ends are not doubled and an empty text writes nothing.
TEST(Log, NumbersStartOnceAndNoLineIsEmpty) {
  LogCapture capture;
  LOG_Message("Saving tavolen configuration");
  LOG_Message("%s", "");
  // A text that is only a line end counts as empty too. Neither of these two calls may produce a
  // line or use up a number.
  LOG_Message("\n");
  ASSERT_TRUE(LOG_Init(false, nullptr));
  LOG_Message("Verified JFIF format\n");
  // A reason is also an ordinary numbered line, and its own line end is not doubled either.
  LOG_Reason("why\n");
  LOG_Close();
  const std::vector<std::string> expected = {"(   ) - Saving tavolen configuration\n", "(  1) - Starting Log-System\n",
                                             "(  2) - Verified JFIF format\n", "(  3) - why\n",
                                             "(  4) - Finishing Log-System\n"};
  EXPECT_EQ(capture.lines(), expected);
}

// A reason belongs to the error right after it: the box shows it on a line
// of its own, and a line in between lets it lapse.
TEST(Log, AReasonHoldsOnlyForTheErrorRightAfterIt) {
  LogCapture capture;
  LOG_Reason("x.gif: No such file or directory");
  LOG_Error("Opening File %s", "x.gif");
  ASSERT_EQ(capture.boxes().size(), 1u);
  // The reason follows the line end of the error text, while LOG_LastErrorReason returns it
  // without a line end.
  EXPECT_EQ(capture.boxes()[0].text, "ERROR - Opening File x.gif \nx.gif: No such file or directory\n");
  EXPECT_EQ(LOG_LastErrorReason(), "x.gif: No such file or directory");
  LOG_Reason("stale");
  LOG_Message("something else happened");
  LOG_Error("Later");
  EXPECT_EQ(capture.boxes()[1].text, "ERROR - Later \n");
  // An error without a reason resets the stored one, so neither "stale" nor the reason of the
  // first error is returned.
  EXPECT_EQ(LOG_LastErrorReason(), "");
}

}  // namespace
