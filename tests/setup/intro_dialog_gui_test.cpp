// intro with its setup dialog on an X display (run under Xvfb): the dialog
// comes before intro's window, its choices decide the run and, with Save on,
// reach tavolen.cfg; EXIT ends the program without a window.
#include "setup/layout.h"
#include "tests/support/process.h"
#include "tests/setup/dialog_controls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::string kCaption = "Tavolen Menu Test";

// intro started in a fresh folder holding the stand-in data and `config` as
// tavolen.cfg; the sound goes to SDL's dummy driver (Xvfb has no sound card)
// and the debug output, which holds everything logged before the log file
// starts, to standard error. In the sanitizer build intro's leak check is off
// here, as for the setup test host: once the dialog has been shown, what FLTK
// keeps in its own globals is orphaned (library unloaded after RUN) or never
// freed (library left loaded after a cancel). The headless runs keep it.
class IntroWithMenu : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    WriteWholeFile(dir_.file("tavolen.cfg"), config);
    ASSERT_TRUE(CopyProductionData(dir_.path()));
    const char* asan = std::getenv("ASAN_OPTIONS");
    ChildOptions options;
    options.environment = {"SDL_AUDIODRIVER=dummy", "TAVOLEN_DEBUG=1",
                           "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    intro_ = std::make_unique<ChildProcess>(BuiltProgram("intro"), std::vector<std::string>{"-logs", "-menu"},
                                            options);
  }

  // The dialog once it is up; intro's window must not exist meanwhile.
  std::optional<XWindow> Dialog() {
    const std::optional<XWindow> dialog = WaitWindow("taVolen");
    EXPECT_TRUE(dialog) << intro_->Err();
    EXPECT_FALSE(FindWindow(kCaption).has_value());
    return dialog;
  }

  // Opens a drop-down list of the dialog and moves `downs` entries on.
  void Choose(const XWindow& dialog, int32_t list, int downs) {
    ClickControl(dialog, list);
    std::string keys = "key";
    for (int i = 0; i < downs; ++i) keys += " Down";
    Xdo(keys + " Return");
  }

  // Releases Esc in intro's window; intro ends with exit code 0.
  void EndWithEscape() {
    const std::optional<XWindow> window = FindWindow(kCaption);
    ASSERT_TRUE(window.has_value());
    Xdo("windowfocus --sync " + std::to_string(window->id) + " keydown Escape keyup Escape");
    EXPECT_EQ(intro_->Wait(20), 0) << intro_->Err();
    EXPECT_NE(ReadWholeFile(dir_.file("log.txt")).find("Application closed"), std::string::npos);
  }

  TempDir dir_;
  std::unique_ptr<ChildProcess> intro_;
};

TEST_F(IntroWithMenu, DialogFirstThenTheChosenModeInAWindow) {
  ASSERT_NO_FATAL_FAILURE(Start("[config]\nCaption=" + kCaption + "\nFullScreen=1\n"));
  const std::optional<XWindow> dialog = Dialog();
  ASSERT_TRUE(dialog);
  usleep(1000000);
  EXPECT_FALSE(FindWindow(kCaption).has_value()) << "intro's window opened while the dialog is up";
  // The usual sizes that fit the 1280x1024 desktop, then the desktop's own:
  // 640x480, 800x600, 1024x768, 1280x720 and 1280x1024, each in 15, 16, 24
  // and 32 bits; none is the requested 400x300x32, so the first is
  // preselected, and 1280x1024x24 is the nineteenth.
  Choose(*dialog, ID_RESOLUTIONS, 18);
  ClickControl(*dialog, ID_FULLSCREEN);
  Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/intro_dialog_chosen.png");
  ClickControl(*dialog, ID_RUN);

  // Created at the frame size (400x300), the window's client area then takes
  // the chosen mode's size when the display opens, but never more than the
  // desktop holds: with its border (3 pixels, a 20-pixel caption) the window
  // of a 1280x1024 mode is shrunk, shape kept, to fit the 1280x1024 desktop,
  // and sits inside its border at the top left.
  ASSERT_TRUE(WaitWindow(kCaption)) << intro_->Err();
  std::optional<XWindow> window = FindWindow(kCaption);
  for (int i = 0; i < 50 && window && window->w == 400; ++i) {
    usleep(100000);
    window = FindWindow(kCaption);
  }
  ASSERT_TRUE(window);
  EXPECT_EQ(window->h, 1024 - 23);
  EXPECT_NEAR(window->w, (1024 - 23) * 1280 / 1024, 1);
  EXPECT_EQ(window->x, 3);
  EXPECT_EQ(window->y, 20);
  EXPECT_FALSE(FindWindow("taVolen").has_value());
  EXPECT_NE(intro_->Err().find("Setup accepted! (Width 1280 Height 1024 Bpp 24 Flags (1)"), std::string::npos)
      << intro_->Err();
  EXPECT_TRUE(intro_->Running());
  EndWithEscape();
}

TEST_F(IntroWithMenu, ExitEndsTheProgramWithoutAWindow) {
  const std::string config = "[config]\nCaption=" + kCaption + "\nSave=1\nSound=1\n";
  ASSERT_NO_FATAL_FAILURE(Start(config));
  const std::optional<XWindow> dialog = Dialog();
  ASSERT_TRUE(dialog);
  ClickControl(*dialog, ID_SOUND);
  ClickControl(*dialog, ID_EXIT);
  EXPECT_EQ(intro_->Wait(10), 0) << intro_->Err();
  EXPECT_NE(intro_->Err().find("CANCELED Display Mode Selection"), std::string::npos) << intro_->Err();
  EXPECT_EQ(intro_->Err().find("Creating window!"), std::string::npos);
  EXPECT_EQ(intro_->Err().find("Saving tavolen configuration"), std::string::npos);
  EXPECT_FALSE(FindWindow(kCaption).has_value());
  EXPECT_EQ(ReadWholeFile(dir_.file("log.txt")), "");  // the log never started
  EXPECT_EQ(ReadWholeFile(dir_.file("tavolen.cfg")), config);
}

// With Save on, the sound, MMX and priority choices are written back; the
// display mode and the full-screen choice hold for this run only.
TEST_F(IntroWithMenu, SaveWritesTheDialogChoicesButNotTheMode) {
  ASSERT_NO_FATAL_FAILURE(Start("[config]\nCaption=" + kCaption + "\nSave=1\nFullScreen=1\n"));
  const std::optional<XWindow> dialog = Dialog();
  ASSERT_TRUE(dialog);
  Choose(*dialog, ID_RESOLUTIONS, 17);  // 1280x1024x16
  ClickControl(*dialog, ID_FULLSCREEN);
  ClickControl(*dialog, ID_SOUND);   // "Original Ratio": off
  ClickControl(*dialog, ID_LOOPED);  // "Bilinear Filter": on
  ClickControl(*dialog, ID_MMX);     // off
  ClickControl(*dialog, ID_Q11);
  ClickControl(*dialog, ID_3D);      // off: flags 4 - 4
  Choose(*dialog, ID_PRIORITY, 1);   // HIGH -> HIGHEST
  Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/intro_dialog_save.png");
  ClickControl(*dialog, ID_RUN);
  ASSERT_TRUE(WaitWindow(kCaption)) << intro_->Err();
  EXPECT_NE(intro_->Err().find("Setup accepted! (Width 1280 Height 1024 Bpp 16 Flags (1)"), std::string::npos)
      << intro_->Err();
  EndWithEscape();

  const std::string cfg = ReadWholeFile(dir_.file("tavolen.cfg"));
  for (const char* line : {"\nSound=0\n", "\nLooped=1\n", "\nMMX=0\n", "\nSoundQuality=11000\n", "\nSoundFlags=0\n",
                           "\nPriority=4\n", "\nMenu=1\n", "\nFullScreen=1\n", "\nDefaultWidth=400\n",
                           "\nDefaultHeight=300\n", "\nDefaultBpp=32\n", "\nSave=1\n"}) {
    EXPECT_NE(cfg.find(line), std::string::npos) << line << " in\n" << cfg;
  }
}

}  // namespace
