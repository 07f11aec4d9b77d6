// The example production, Amber, as `make example` builds it: its data made
// by our own tools, played by intro to its end headless, and a frame of it as
// a golden picture (through the edit mode, from its loose files).
#include "tests/support/golden.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace amber {

namespace fs = std::filesystem;
const std::string kRun = std::string(TAVOLEN_BUILD_DIR) + "/example/run";
const std::string kAssets = std::string(TAVOLEN_BUILD_DIR) + "/example/assets";

TEST(Amber, TheBuildMakesItsArchiveTuneAndSettings) {
  for (const char* file : {"amber.tdf", "amber.it", "tavolen.cfg"}) EXPECT_TRUE(fs::is_regular_file(kRun + "/" + file)) << file;
  ProgramRun list = RunProgram("concat", "list '" + kRun + "/amber.tdf'");
  ASSERT_EQ(list.exitCode, 0) << list.stdErr;
  for (const char* entry : {"amber.tgf ", "texte.txt ", "font\\avant.gif ", "bezier\\flare1.tga "})
    EXPECT_NE(list.stdOut.find(entry), std::string::npos) << entry << " in\n" << list.stdOut;
  ProgramRun check = RunProgram("guio", "check '" + kAssets + "/amber.tgf'");
  EXPECT_EQ(check.exitCode, 0) << check.stdOut << check.stdErr;
  ProgramRun dump = RunProgram("guio", "dump '" + kAssets + "/amber.tgf'");
  EXPECT_NE(dump.stdOut.find("end 23040"), std::string::npos) << dump.stdOut;
}

TEST(Amber, IntroPlaysItToItsEndHeadless) {
  TempDir dir;
  for (const char* file : {"amber.tdf", "amber.it", "tavolen.cfg"}) fs::copy_file(kRun + "/" + file, dir.file(file));
  // The last four seconds: the run ends by itself when the timeline does.
  ProgramRun run = RunProgram("intro", "", dir.path(), "TAVOLEN_DEBUG=1 TAVOLEN_START=19", 60);
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find("Module amber.it loaded OK!"), std::string::npos);
  EXPECT_NE(run.stdErr.find("GUIOv20 closed. Final Time[23.0"), std::string::npos) << run.stdErr;
  // Only the scenes its script uses are loaded: the scroll text and the flares.
  for (const char* scene : {"letters", "physics", "cubes"})
    EXPECT_NE(run.stdErr.find(std::string("nothing of the ") + scene + " scene; it is not loaded"), std::string::npos)
        << scene;
  EXPECT_EQ(run.stdErr.find("Bezier flare scene; it is not loaded"), std::string::npos);
}

TEST(Amber, AFrameOfItIsItsGoldenPicture) {
  TempDir dir;
  ChildOptions options = HeadlessOptions();
  options.folder = dir.path();
  ProgramRun run = RunShell("printf 'rate 10\\npause\\nseek 12\\nshot " + dir.file("amber.ppm") + "\\nquit\\n' | '" +
                                BuiltProgram("intro") + "' -edit '" + kAssets + "'",
                            options, 60);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_NE(run.stdOut.find("ready amber.tgf 0.000 23.040"), std::string::npos) << run.stdOut;
  std::string ppm = ReadWholeFile(dir.file("amber.ppm"));
  const std::string head = "P6\n400 300\n255\n";
  ASSERT_EQ(ppm.compare(0, head.size(), head), 0);
  ASSERT_EQ(ppm.size(), head.size() + 400 * 300 * 3);
  std::vector<uint32_t> pixels(400 * 300);
  for (size_t i = 0; i < pixels.size(); ++i) {
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(ppm[head.size() + i * 3 + k])); };
    pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  EXPECT_EQ(GOLDEN_Check("examples/amber_12s", pixels.data(), 400, 300, 400), "");
}

}  // namespace amber
