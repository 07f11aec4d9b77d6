// intro's exit status, run by run: 0 when the production played to its end,
// the user ended it or asked for help or information; a failure's own value,
// named in one line on standard error, when start-up or the production failed.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

// What the run's folder holds besides tavolen.cfg.
enum class Data {
  Production,    // the production's archive and music
  ShortScript,   // the archive's files loose, with a script that ends after 300 ms
  BrokenScript,  // the archive's files loose, with a script that has a statement error
  NoScript,      // the archive's files loose, without the script
  NoArchive,     // nothing
  LogBlocked,    // the production's data, and a folder where log.txt would go
};

struct StatusCase {
  const char* name;
  Data data;
  const char* config;       // tavolen.cfg
  const char* arguments;
  std::string environment;  // besides a run without DISPLAY and WAYLAND_DISPLAY
  int status;
  const char* line;         // the line on standard error; "" for none from intro
  const char* seen = "";    // a debug-output line that shows what ran
};

// An X display name with no server behind it: no socket, no lock file.
std::string UnusedXDisplay() {
  for (int n = 4242;; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) && !std::filesystem::exists("/tmp/.X" + number + "-lock"))
      return ":" + number;
  }
}

void Prepare(const TempDir& dir, Data data) {
  switch (data) {
    case Data::Production:
      ASSERT_TRUE(CopyProductionData(dir.path()));
      break;
    case Data::ShortScript:
      ASSERT_TRUE(ExtractProductionData(dir.path()));
      WriteWholeFile(dir.file("dunor3.tgf"), "Version 2.0;\nGUIO_AppendBaseSequence(dunorNothing,0.3,0,0);\nGUIO_End 0\n");
      break;
    case Data::BrokenScript:
      ASSERT_TRUE(ExtractProductionData(dir.path()));
      WriteWholeFile(dir.file("dunor3.tgf"), "Version 2.0;\nGUIO_AppendBaseSequence(dunorNothing,0.3;\nGUIO_End 0\n");
      break;
    case Data::NoScript:
      ASSERT_TRUE(ExtractProductionData(dir.path()));
      ASSERT_TRUE(std::filesystem::remove(dir.file("dunor3.tgf")));
      break;
    case Data::NoArchive:
      break;
    case Data::LogBlocked:
      ASSERT_TRUE(CopyProductionData(dir.path()));
      ASSERT_EQ(mkdir(dir.file("log.txt").c_str(), 0755), 0);
      break;
  }
}

class IntroStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(IntroStatus, EndsWithItsStatus) {
  const StatusCase& c = GetParam();
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Prepare(dir, c.data));
  WriteWholeFile(dir.file("tavolen.cfg"), c.config);
  const ProgramRun run = RunProgram("intro", c.arguments, dir.path(), c.environment, 60);
  EXPECT_EQ(run.exitCode, c.status) << run.stdErr;
  if (c.line[0]) {
    EXPECT_NE(run.stdErr.find(std::string(c.line) + "\n"), std::string::npos) << run.stdErr;
    // One line names the failure; a missing archive adds one that says what to do.
    size_t lines = 0;
    for (size_t at = run.stdErr.find("intro: "); at != std::string::npos; at = run.stdErr.find("intro: ", at + 1)) ++lines;
    EXPECT_EQ(lines, c.data == Data::NoArchive && c.status == 8 ? 2u : 1u) << run.stdErr;
  } else {
    EXPECT_EQ(run.stdErr.find("intro: "), std::string::npos) << run.stdErr;
  }
  EXPECT_NE(run.stdErr.find(c.seen), std::string::npos) << run.stdErr;
}

const std::string kX = UnusedXDisplay();
const char* const kLoose = "[config]\nTDFEnabled=0\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, IntroStatus,
    ::testing::Values(
        StatusCase{"PlayedToItsEnd", Data::ShortScript, kLoose, "-nosound", "TAVOLEN_DEBUG=1", 0, "",
                   "GUIOv2 Base Append [0][300]"},
        StatusCase{"EndedByTheUser", Data::Production, "", "-nosound", "TAVOLEN_QUIT_AFTER_MS=300 TAVOLEN_DEBUG=1", 0,
                   "", "Main finished"},
        StatusCase{"Help", Data::NoArchive, "", "/?", "", 0, ""},
        StatusCase{"Information", Data::NoArchive, "", "-info", "", 0, ""},
        StatusCase{"LogCannotBeWritten", Data::LogBlocked, "", "-logs -nosound", "TAVOLEN_QUIT_AFTER_MS=300", 4,
                   "intro: log failure: Unable to init Log System (log.txt cannot be written)"},
        StatusCase{"ScriptHasAnError", Data::BrokenScript, kLoose, "-nosound", "", 10,
                   "intro: script failure: Expecting \",\" at ;"},
        StatusCase{"ScriptIsMissing", Data::NoScript, kLoose, "-nosound", "", 10,
                   "intro: script failure: Can't load GUIO File dunor3.tgf"},
        StatusCase{"ArchiveIsMissing", Data::NoArchive, "", "-nosound", "", 8,
                   "intro: archive failure: Could not open file: dunor3.tdf (CONCAT: cannot open dunor3.tdf: No such "
                   "file or directory)",
                   "`make run` plays the build's, `dunor3` the installed one"},
        StatusCase{"SceneCannotLoad", Data::NoArchive, kLoose, "-nosound", "", 9,
                   "intro: scene initialisation failure: Opening a GIF file font\\avant.gif"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// A display that is named but cannot be opened is an error that names it, with
// the setup dialog asked for or not; nothing runs unseen.
struct DisplayCase {
  const char* name;
  std::string environment;
  std::string display;
  const char* arguments;
};

class NamedDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NamedDisplay, ThatCannotBeOpenedIsAnError) {
  const DisplayCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  const ProgramRun run =
      RunProgram("intro", c.arguments, dir.path(), c.environment + " TAVOLEN_DEBUG=1 XDG_RUNTIME_DIR=" + dir.path(), 60);
  EXPECT_EQ(run.exitCode, 3) << run.stdErr;
  EXPECT_NE(run.stdErr.find("intro: display failure: cannot open display " + c.display + "\n"), std::string::npos)
      << run.stdErr;
  EXPECT_EQ(run.stdErr.find("Executing main..."), std::string::npos) << "the production must not start";
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NamedDisplay,
    ::testing::Values(DisplayCase{"X11WithoutDialog", "DISPLAY=" + kX, kX, "-nomenu -logs -nosound"},
                      DisplayCase{"X11WithDialog", "DISPLAY=" + kX, kX, "-menu -logs -nosound"},
                      DisplayCase{"WaylandWithoutDialog", "WAYLAND_DISPLAY=tavolen-none", "tavolen-none",
                                  "-nomenu -logs -nosound"},
                      DisplayCase{"WaylandWithDialog", "WAYLAND_DISPLAY=tavolen-none", "tavolen-none",
                                  "-menu -logs -nosound"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
