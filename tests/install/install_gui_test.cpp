// The installed launcher on an X display (run under Xvfb): the staged intro
// finds the installed setup library through its run path (its own folder holds
// none), shows the dialog first, and leaving it ends the run with status 0.
#include "tests/install/staged_install.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
  ChildOptions options;
  options.environment = {"HOME=" + home.path(), "SDL_AUDIODRIVER=dummy", "TAVOLEN_DEBUG=1",
                         "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
  ChildProcess launcher("/bin/sh", {"-c", "unset XDG_CONFIG_HOME; exec 2>&1 '" + bin + "/dunor3' -menu -nosound"},
                        options);
  const std::optional<XWindow> dialog = WaitWindow("taVolen", true, 20);
  // Without a window manager the key goes to the window under the pointer; a
  // dialog that is still being laid out when the first key comes (a loaded
  // machine) gets another.
  for (int attempt = 0; dialog && attempt < 10; ++attempt) {
    ShellOutput("xdotool mousemove " + std::to_string(dialog->x + 450) + " " + std::to_string(dialog->y + 182) +
                " key Escape");
    if (launcher.EndsWithin(3)) break;
  }
  const int status = launcher.Wait(60);
  output = launcher.Out();
  ASSERT_TRUE(dialog.has_value()) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("CANCELED Display Mode Selection"), std::string::npos) << output;
}

}  // namespace
