// Command line: splitting and the option table.
#include "shell/cmdline.h"
#include "runtime/settings.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the line by value because the splitter is given a writable buffer. The words are copied
// into strings before that buffer goes away, so the result does not depend on it.
std::vector<std::string> Split(std::string line) {
  char* args[CMD_MAX_ARGUMENTS];
  int count = CMD_SplitCommandLine(line.data(), args, CMD_MAX_ARGUMENTS);
  return std::vector<std::string>(args, args + count);
}

TEST(CommandLine, QuotedProgramPathAlone) {
  // The blank in "Program Files" lies between the quotes and does not split, and the quotes
  // themselves are not part of the word.
  EXPECT_EQ(Split("\"C:\\Program Files\\intro.exe\""), (std::vector<std::string>{"C:\\Program Files\\intro.exe"}));
}

TEST(CommandLine, RunsOfBlanksAreSkipped) {
  // Neither the runs of three blanks nor the two at the end yield an empty word, so three entries
  // come back.
  EXPECT_EQ(Split("\"intro\"   -width   640  "), (std::vector<std::string>{"intro", "-width", "640"}));
  EXPECT_EQ(Split("\"intro\" \t-x"), (std::vector<std::string>{"intro", "\t-x"}));  // only blanks split
}

TEST(CommandLine, UnquotedProgramPathEndsAtTheFirstBlank) {
  EXPECT_EQ(Split("intro -logs"), (std::vector<std::string>{"intro", "-logs"}));
}

TEST(CommandLine, WordsPastFiftyEntriesAreDropped) {
  std::string line = "\"intro\"";
  // This makes 81 words with the program name. The name is entry 0, so entry n holds w(n-1): entry
  // 49 is w48, and w49 to w79 are lost.
  for (int i = 0; i < 80; ++i) line += " w" + std::to_string(i);
  std::vector<std::string> words = Split(line);
  ASSERT_EQ(words.size(), 50u);
  EXPECT_EQ(words[49], "w48");
}

// Runs the parser over "intro WORDS" from the defaults below; returns the result.
int Parse(const std::string& words) {
  // Clears the whole record first, so a setting not named below starts at 0 whatever an earlier
  // call left. The row "-width -logs" needs this to see that Logs stayed 0.
  std::memset(&GBL_Config, 0, sizeof(GBL_Config));
  GBL_Config.DefaultWidth = 400;
  GBL_Config.DefaultHeight = 300;
  GBL_Config.DefaultBpp = 32;
  // Sound starts at 1 so that "-nosound" shows as a change and "/nosound" shows as none.
  GBL_Config.Sound = 1;
  GBL_Config.Priority = 1;
  std::strcpy(GBL_Config.Music, "dunor3.it");
  GBL_AltScrollText = false;
  // Static, so the characters outlive the call; the next call overwrites them.
  static std::string line;
  // The program name takes entry 0, which leaves the words under test to start at entry 1.
  line = "\"intro\" " + words;
  char* args[CMD_MAX_ARGUMENTS];
  int count = CMD_SplitCommandLine(line.data(), args, CMD_MAX_ARGUMENTS);
  return CMD_Parse(count, args);
}

// The setting is named by a pointer to member, so one test body can check any row. The pointer
// type admits int32_t members alone; the colour depth and the music name have tests of their own.
struct OptionCase {
  const char* words;
  int32_t TConfig::*field;
  int32_t expected;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, SetTheirSetting) {
  const OptionCase& c = GetParam();
  // Holds for unknown words and missing values too: "/nosound" and a bare "-width" still let the
  // program run.
  EXPECT_EQ(Parse(c.words), CMD_RUN);
  EXPECT_EQ(GBL_Config.*c.field, c.expected) << c.words;
}

// With opposite options the later one wins, and a slash does not introduce a setting. Numbers are
// read up to the first character that does not fit: "12px" gives 12 and "abc" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(OptionCase{"-nosound", &TConfig::Sound, 0}, OptionCase{"-NOSOUND", &TConfig::Sound, 0},
                      OptionCase{"-NoSound -sound", &TConfig::Sound, 1},
                      OptionCase{"-sound -nosound", &TConfig::Sound, 0},
                      OptionCase{"/nosound", &TConfig::Sound, 1}, OptionCase{"-loop", &TConfig::Looped, 1},
                      OptionCase{"-fullscreen", &TConfig::FullScreen, 1},
                      OptionCase{"-fullscreen -windowed", &TConfig::FullScreen, 0},
                      OptionCase{"-width 640", &TConfig::DefaultWidth, 640},
                      OptionCase{"-height 480", &TConfig::DefaultHeight, 480},
                      OptionCase{"-width abc", &TConfig::DefaultWidth, 0},
                      OptionCase{"-width 12px", &TConfig::DefaultWidth, 12},
                      OptionCase{"-width -5", &TConfig::DefaultWidth, -5},
                      OptionCase{"-width", &TConfig::DefaultWidth, 400},  // value missing: ignored
                      OptionCase{"-logs", &TConfig::Logs, 1}, OptionCase{"-mmx", &TConfig::MMX, 1},
                      OptionCase{"-fps", &TConfig::Fps, 1}, OptionCase{"-menu", &TConfig::Menu, 1},
                      OptionCase{"-profile", &TConfig::Profile, 1},
                      OptionCase{"-priority 5", &TConfig::Priority, 5},
                      OptionCase{"-scaled", &TConfig::FixedScaled, 1},
                      OptionCase{"-scaled -noscaled", &TConfig::FixedScaled, 0},
                      OptionCase{"-width -logs", &TConfig::Logs, 0}),  // "-logs" was the width's value
    [](const auto& info) { return CaseName(info.param.words); });

TEST(CommandLineOptions, BppKeepsTheLowEightBits) {
  // 288 is 256 + 32, so its low byte is 32. That is also the starting depth, which is why a second
  // value, 16, follows to show that the option stores something.
  Parse("-bpp 288");
  EXPECT_EQ(GBL_Config.DefaultBpp, 32);
  Parse("-bpp 16");
  EXPECT_EQ(GBL_Config.DefaultBpp, 16);
}

TEST(CommandLineOptions, MusicTakesTheWordAndCutsLongNames) {
  Parse("-music song.xm");
  EXPECT_STREQ(GBL_Config.Music, "song.xm");
  std::string longName(400, 'm');
  Parse("-music " + longName);
  // The length can be measured because the cut name still ends in a zero byte; 145 of the 400
  // letters are dropped.
  EXPECT_EQ(std::strlen(GBL_Config.Music), 255u);
  Parse("-music");
  EXPECT_STREQ(GBL_Config.Music, "dunor3.it");
}

TEST(CommandLineOptions, HelpAndInfoStopTheWalk) {
  // Help and info accept a slash as well as a dash, unlike the settings, and ignore case.
  for (const char* word : {"-?", "-h", "-help", "-ayuda", "/?", "/h", "/help", "/ayuda", "-HELP", "/Ayuda"})
    EXPECT_EQ(Parse(word), CMD_HELP) << word;
  EXPECT_EQ(Parse("-info"), CMD_INFO);
  EXPECT_EQ(Parse("/INFO"), CMD_INFO);
  // The words are taken from left to right: "-logs" is applied before "-h" ends the walk, and
  // "-nosound" is not reached, so Sound keeps its 1.
  EXPECT_EQ(Parse("-logs -h -nosound"), CMD_HELP);
  EXPECT_EQ(GBL_Config.Logs, 1);
  EXPECT_EQ(GBL_Config.Sound, 1);
}

TEST(CommandLineOptions, GaySetsTheAlternateScrollText) {
  Parse("-gay");
  EXPECT_TRUE(GBL_AltScrollText);
  // The whole word has to match. Parse has put the flag back to false, so a match on the beginning
  // of "-gayX" would show here.
  EXPECT_EQ(Parse("unknown words -gayX"), CMD_RUN);
  EXPECT_FALSE(GBL_AltScrollText);
}

TEST(CommandLineOptions, HelpTextLinesEndWithLineFeedCarriageReturn) {
  std::string help = CMD_HelpText();
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = help.find("\n\r", start)) != std::string::npos) {
    lines.push_back(help.substr(start, end - start));
    start = end + 2;
  }
  // The search moves two characters past each line end, so reaching the full size means that no
  // text follows the last one.
  EXPECT_EQ(start, help.size());
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "Comand line parameters:");
  EXPECT_EQ(lines[6], " -bpp [\"8\"/15/16/24/32]");
  EXPECT_EQ(lines[14], " -nomenu | menu (needs tavolen.dll)");
  EXPECT_EQ(lines[15], " ");
  EXPECT_EQ(lines[18], "");
  EXPECT_EQ(lines[19], " Case Insensitive!");
  EXPECT_EQ(help.find("gay"), std::string::npos);
}

// CMD_Check: what the program entry names (skipped words) or refuses (values
// that cannot work), without changing a setting.
TEST(CommandLineCheck, NamesSkippedWordsAndRefusesValuesThatCannotWork) {
  struct Case {
    const char* words;
    const char* refused;  // start of the refusal; "" none
    std::vector<std::string> ignored;
  };
  // The check judges the number as typed, where the parser would store what fits: "-bpp 288" is
  // refused here although Parse turns it into 32. The limits are inclusive, so 16384 passes and
  // 16385 does not. In the last row the first bad value, "-bpp 7", opens the refusal, and the
  // skipped "x" is still listed.
  const Case cases[] = {
      {"-nosound -width 640 -height 480 -bpp 16 -priority 5 -music a.it -gay -SCALED", "", {}},
      {"-bpp 8 -bpp 15 -bpp 24 -bpp 32 -priority 0 -width 16384", "", {}},
      {"-bogus /nosound -nosound", "", {"-bogus", "/nosound"}},
      {"-width abc", "-width needs a whole number of pixels from 1 to 16384 (got \"abc\")", {}},
      {"-width 0", "-width needs a whole number", {}},
      {"-height 16385", "-height needs a whole number", {}},
      {"-width -5", "-width needs a whole number", {}},
      {"-bpp 12", "-bpp needs 8, 15, 16, 24 or 32 bits per pixel (got \"12\")", {}},
      {"-bpp 288", "-bpp needs 8, 15, 16, 24 or 32", {}},
      {"-priority 9", "-priority needs 0 to 5 (got \"9\")", {}},
      {"-priority", "-priority needs a value", {}},
      {"x -bpp 7 -width y", "-bpp needs", {"x"}},
  };
  for (const Case& c : cases) {
    static std::string line;
    line = std::string("\"intro\" ") + c.words;
    char* args[CMD_MAX_ARGUMENTS];
    int count = CMD_SplitCommandLine(line.data(), args, CMD_MAX_ARGUMENTS);
    CMD_Problems problems = CMD_Check(count, args);
    // Searching backwards from position 0 can match at the start alone, so this tests how the text
    // begins.
    EXPECT_EQ(problems.refused.rfind(c.refused, 0), 0u) << c.words << ": " << problems.refused;
    // An empty beginning matches any text, so the rows that expect no refusal need this second
    // comparison.
    if (!*c.refused) {
      EXPECT_EQ(problems.refused, "") << c.words;
    }
    EXPECT_EQ(problems.ignored, c.ignored) << c.words;
  }
}

}  // namespace
