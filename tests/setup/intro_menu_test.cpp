// intro asked for its setup dialog without a display: it never waits for a
// dialog, says why on the debug output and runs with the configured defaults.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IntroMenuHeadless, RunsWithTheDefaultsAndSaysWhy) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nMenu=0\nSave=1\n");
  const ProgramRun run =
      RunProgram("intro", "-menu -logs -nosound", dir.path(), "TAVOLEN_QUIT_AFTER_MS=200 TAVOLEN_DEBUG=1", 30);
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find("No display: setup dialog not available, using the configured defaults"),
            std::string::npos)
      << run.stdErr;
  EXPECT_EQ(run.stdErr.find("Default Setup Video Mode Menu!"), std::string::npos);
  EXPECT_EQ(run.stdErr.find("Setup accepted!"), std::string::npos);
  EXPECT_NE(ReadWholeFile(dir.file("log.txt")).find("Application closed"), std::string::npos);
  // skipped for this run only: the saved file still asks for the dialog on a desktop
  EXPECT_NE(ReadWholeFile(dir.file("tavolen.cfg")).find("\nMenu=1\n"), std::string::npos);
}

}  // namespace
