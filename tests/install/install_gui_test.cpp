// The installed launcher on an X display (run under Xvfb): the staged intro
// finds the installed setup library through its run path (its own folder holds
// none), shows the dialog first, and leaving it ends the run with status 0.
#include "tests/gui/x11_tools.h"
#include "tests/install/staged_install.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

TEST(InstalledLauncher, ShowsTheSetupDialogAndLeavesWithStatusZero) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GUI tests run under Xvfb (make test)";
  TempDir home, stage;
  std::string output;
  ASSERT_TRUE(StageInstall(stage.path(), home.file("manifest.txt"), &output)) << output;
  const std::string bin = stage.path() + STAGED_PREFIX + "/bin";
  ASSERT_FALSE(std::filesystem::exists(bin + "/libtavolen.so"));

  // The dialog keeps FLTK's globals once shown: no leak check for this run.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string command = "env -u XDG_CONFIG_HOME HOME='" + home.path() +
                              "' SDL_AUDIODRIVER=dummy TAVOLEN_DEBUG=1 ASAN_OPTIONS='" +
                              std::string(asan ? asan : "") + ":detect_leaks=0' timeout -k 5 60 '" + bin +
                              "/dunor3' -menu -nosound";
  std::atomic<bool> ended{false};
  int status = -1;
  std::thread runner([&] {
    status = RunShell(command, &output);
    ended = true;
  });
  const unsigned long dialog = WaitForWindow("taVolen", 20000);
  if (dialog) {
    const WindowGeometry g = GetWindowGeometry(dialog);
    RunCommand("xdotool mousemove " + std::to_string(g.x + 450) + " " + std::to_string(g.y + 182) + " key Escape");
  }
  runner.join();
  ASSERT_NE(dialog, 0u) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("CANCELED Display Mode Selection"), std::string::npos) << output;
}

}  // namespace
