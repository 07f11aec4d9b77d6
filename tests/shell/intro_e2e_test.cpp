// intro end to end, headless: start-up order, log file, exit, help and settings.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits at each newline and keeps blank lines. Text after the last newline is dropped: "a\nb"
// gives just "a", and an empty text gives no lines.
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
  // Stops on a short log, since front() on an empty vector and the indexes counted back from the
  // end would be out of bounds.
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log.front(), "(  1) - Starting Log-System");
  const char* order[] = {"Registering window class", "Variable initialization!", "Setting Priority!",
                         "Creating window!", "Showing Window!", "Begin thread!", "Executing main...",
                         "Main finished", "Total Mem Allocated [", "Mem Not Freed       [",
                         "Application closed", "Finishing Log-System"};
  // The position only moves forward, so each step must be found at or after the line of the one
  // before, with other lines allowed between them. After a missing step it stays at the end, and
  // the steps that follow are reported as missing too.
  size_t at = 0;
  for (const char* step : order) {
    while (at < log.size() && log[at].find(step) == std::string::npos) ++at;
    EXPECT_LT(at, log.size()) << "missing or out of order: " << step;
  }
  // Counted from the end: in a log of 40 lines the memory report is line index 37 and the closing
  // message index 38, leaving one line after them.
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
  // There is no -logs here, so the log lines must reach standard error without a log file being
  // asked for.
  ProgramRun run = RunProgram("intro", "-nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100 TAVOLEN_DEBUG=1");
  EXPECT_NE(run.stdErr.find("(  1) - Starting Log-System"), std::string::npos);
  EXPECT_NE(run.stdErr.find("Application closed"), std::string::npos);
}

TEST(Intro, HelpAndInfoBoxesEndTheRun) {
  TempDir dir;
  ProgramRun help = RunProgram("intro", "/?", dir.path());
  EXPECT_EQ(help.exitCode, 0);
  // Searching backwards from position 0 can match only at position 0, so this tests that the
  // output begins with the text.
  EXPECT_EQ(help.stdErr.rfind("Tavolen Help - by Talorvex: Comand line parameters:\n\r", 0), 0u) << help.stdErr;
  // The request for information wins over -logs, and it is recognised in capitals.
  ProgramRun info = RunProgram("intro", "-logs -INFO", dir.path());
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.stdErr.rfind("Talorvex: ", 0), 0u) << info.stdErr;
  EXPECT_EQ(ReadWholeFile(dir.file("log.txt")), "");  // no run, no log
}

TEST(Intro, SaveWritesTheCommandLineOverrides) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  // Save=1 asks for the settings to be written back. Sound=1 contradicts -nosound on purpose, so
  // finding Sound=0 afterwards shows that the command line's value was saved.
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nSave=1\nSound=1\n[user]\nkeep=this\n");
  ProgramRun run = RunProgram("intro", "-nosound -width 640 -music my.xm", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100");
  EXPECT_EQ(run.exitCode, 0);
  std::string cfg = ReadWholeFile(dir.file("tavolen.cfg"));
  EXPECT_NE(cfg.find("Sound=0\n"), std::string::npos) << cfg;
  // The newline is part of the search, so a longer value such as 6400 would not match.
  EXPECT_NE(cfg.find("DefaultWidth=640\n"), std::string::npos);
  EXPECT_NE(cfg.find("Music=my.xm\n"), std::string::npos);
  // A section with foreign settings has to survive the rewrite unchanged.
  EXPECT_NE(cfg.find("[user]\nkeep=this\n"), std::string::npos);
}

// A value that cannot work ends the start with one line and status 2 before
// anything opens (in a folder without data a started engine would give 8).
TEST(Intro, OptionValuesThatCannotWorkEndWithStatusTwo) {
  TempDir dir;
  // The cases cover a word, a number below the range, digits followed by a letter, an unsupported
  // depth, a number above the range and a missing value. "480x" must be refused as a whole, not
  // read as 480.
  const std::pair<const char*, const char*> cases[] = {
      {"-width abc", "intro: -width needs a whole number of pixels from 1 to 16384 (got \"abc\")"},
      {"-width 0", "intro: -width needs a whole number of pixels from 1 to 16384 (got \"0\")"},
      {"-height 480x", "intro: -height needs a whole number of pixels from 1 to 16384 (got \"480x\")"},
      {"-bpp 12", "intro: -bpp needs 8, 15, 16, 24 or 32 bits per pixel (got \"12\")"},
      {"-priority 9", "intro: -priority needs 0 to 5 (got \"9\")"},
      {"-nosound -width", "intro: -width needs a value"},
  };
  for (const auto& [words, message] : cases) {
    ProgramRun run = RunProgram("intro", words, dir.path(), "TAVOLEN_QUIT_AFTER_MS=100");
    EXPECT_EQ(run.exitCode, 2) << words << ": " << run.stdErr;
    // The whole of standard error is compared, so a second message of any kind fails the case.
    EXPECT_EQ(run.stdErr, std::string(message) + " (intro -h lists the options)\n") << words;
    EXPECT_EQ(run.stdOut, "") << words;
  }
}

// Words that match no option are skipped as ever, but named; the run goes on.
TEST(Intro, IgnoredWordsAreNamedAndTheRunGoesOn) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  // "/nosound" is ignored although "/?" is accepted: the slash does not work as a prefix for this
  // option. The valid -nosound between the two must still take effect.
  ProgramRun run = RunProgram("intro", "-bogus -nosound /nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=100");
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find("intro: ignoring \"-bogus\": it is not an option (intro -h lists them)\n"),
            std::string::npos)
      << run.stdErr;
  EXPECT_NE(run.stdErr.find("intro: ignoring \"/nosound\""), std::string::npos) << run.stdErr;
}

// Typed at a terminal, the help is printed there (no box to close).
TEST(Intro, HelpGoesToTheTerminal) {
  TempDir dir;
  ChildOptions options;
  options.folder = dir.path();
  // The script command runs intro on a pseudo-terminal, which makes it see a terminal though the
  // test captures its output. With -e it passes on intro's exit status, and what intro prints
  // arrives on script's standard output.
  ProgramRun run = RunShell("script -qec '" TAVOLEN_BIN_DIR "/intro /?' /dev/null", options, 60);
  EXPECT_EQ(run.exitCode, 0) << run.stdOut << run.stdErr;
  EXPECT_NE(run.stdOut.find("Comand line parameters:"), std::string::npos) << run.stdOut;
  EXPECT_NE(run.stdOut.find(" Case Insensitive!"), std::string::npos) << run.stdOut;
  EXPECT_EQ(run.stdOut.find("Tavolen Help - by Talorvex"), std::string::npos) << "no box: " << run.stdOut;
}

// A quit time that is not a number is named, like a bad TAVOLEN_START.
TEST(Intro, ABadQuitTimeIsNamed) {
  TempDir dir;  // no data: the run ends at once with the archive's failure
  // The exit status is left unchecked, because this run fails for lack of data whatever the quit
  // time is.
  ProgramRun run = RunProgram("intro", "-nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=soon");
  EXPECT_NE(run.stdErr.find("intro: TAVOLEN_QUIT_AFTER_MS=soon is not a whole number of milliseconds"),
            std::string::npos)
      << run.stdErr;
}

}  // namespace
