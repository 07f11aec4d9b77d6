// intro end to end, headless: start-up order, log file, exit, help and settings.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(Intro, HeadlessRunEndsByItselfAndLogsInOrder) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunProgram("intro", "-logs -nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=300");
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<std::string> log = Lines(ReadWholeFile(dir.file("log.txt")));
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log.front(), "(  1) - Starting Log-System");
  const char* order[] = {"Registering window class", "Variable initialization!", "Setting Priority!",
                         "Creating window!", "Showing Window!", "Begin thread!", "Executing main...",
                         "Main finished", "Total Mem Allocated [", "Mem Not Freed       [",
                         "Application closed", "Finishing Log-System"};
  size_t at = 0;
  for (const char* step : order) {
    while (at < log.size() && log[at].find(step) == std::string::npos) ++at;
    EXPECT_LT(at, log.size()) << "missing or out of order: " << step;
  }
  EXPECT_NE(log[log.size() - 3].find("Mem Not Freed       [   0 pointers]=        0 bytes"), std::string::npos);
  EXPECT_NE(log[log.size() - 2].find("Application closed"), std::string::npos);
}

TEST(Intro, WithoutLogsNoFileIsWritten) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunProgram("intro", "-nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadWholeFile(dir.file("log.txt")), "");
}

TEST(Intro, DebugOutputGoesToStandardErrorWhenAsked) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunProgram("intro", "-nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100 TAVOLEN_DEBUG=1");
  EXPECT_NE(run.stdErr.find("(  1) - Starting Log-System"), std::string::npos);
  EXPECT_NE(run.stdErr.find("Application closed"), std::string::npos);
}

TEST(Intro, HelpAndInfoBoxesEndTheRun) {
  TempDir dir;
  ProgramRun help = RunProgram("intro", "/?", dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.stdErr.rfind("Tavolen Help - by Talorvex: Comand line parameters:\n\r", 0), 0u) << help.stdErr;
  ProgramRun info = RunProgram("intro", "-logs -INFO", dir.path());
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.stdErr.rfind("Talorvex: ", 0), 0u) << info.stdErr;
  EXPECT_EQ(ReadWholeFile(dir.file("log.txt")), "");  // no run, no log
}

TEST(Intro, SaveWritesTheCommandLineOverrides) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nSave=1\nSound=1\n[user]\nkeep=this\n");
  ProgramRun run = RunProgram("intro", "-nosound -width 640 -music my.xm", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100");
  EXPECT_EQ(run.exitCode, 0);
  std::string cfg = ReadWholeFile(dir.file("tavolen.cfg"));
  EXPECT_NE(cfg.find("Sound=0\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("DefaultWidth=640\n"), std::string::npos);
  EXPECT_NE(cfg.find("Music=my.xm\n"), std::string::npos);
  EXPECT_NE(cfg.find("[user]\nkeep=this\n"), std::string::npos);
}

}  // namespace
