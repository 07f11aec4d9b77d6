// The program plays the configured music headless, with SDL's disk audio driver
// recording what it played.
#include "tests/support/process.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Run {
  const char* name;
  std::string arguments;
  bool recorded;      // the audio device was opened
  bool sound;         // and something audible was played
  const char* error;  // the error box expected on standard error, or null
};

class MusicProgramTest : public ::testing::TestWithParam<Run> {};

TEST_P(MusicProgramTest, PlaysWhatTheSettingsSay) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  WriteTestModule(dir.file("dunor3.it"), 64);
  // The production starts its music once its scenes are loaded: about 4 s, and
  // several times that under the sanitizers on a loaded machine.
  ProgramRun run = RunProgram("intro", GetParam().arguments, dir.path(),
                              "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw TAVOLEN_QUIT_AFTER_MS=20000", 90);
  ASSERT_EQ(run.exitCode, 0);
  std::string played = ReadWholeFile(dir.file("out.raw"));
  const std::string& errors = run.stdErr;
  EXPECT_EQ(!played.empty(), GetParam().recorded);
  std::vector<int16_t> samples = Samples16(played);
  EXPECT_EQ(RmsLevel(samples, 0, samples.size()) > 0.05, GetParam().sound);
  if (GetParam().error)
    EXPECT_NE(errors.find(std::string("TalorvexSysWin31: ") + GetParam().error), std::string::npos) << errors;
  else
    EXPECT_EQ(errors.find("TalorvexSysWin31"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MusicProgramTest,
    ::testing::Values(Run{"Default", "", true, true, nullptr}, Run{"NoSound", "-nosound", false, false, nullptr},
                      Run{"MissingMusic", "-music missing.xm", true, false, "ERROR - Could not load module missing.xm"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
