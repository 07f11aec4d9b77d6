// intro on a real X display (run under Xvfb): window title and size, Esc ends
// the run on its release, the minimised window's icon and scrolling title.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

// The first presented frame puts the Caption setting in the title.
constexpr const char* kTitle = "(- Dunor-3 Intro -)";

// intro in its own process, in a fresh folder with the production's data.
class GuiProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }
  // Starts intro with `config` as tavolen.cfg, the extra environment and `arguments`.
  void Start(const std::string& config, std::vector<std::string> environment = {},
             const std::vector<std::string>& arguments = {"-logs"}) {
    WriteWholeFile(dir.file("tavolen.cfg"), config);
    ASSERT_TRUE(CopyProductionData(dir.path()));
    ChildOptions options;
    options.folder = dir.path();
    // No sound card under Xvfb: the dummy driver keeps the error box away.
    options.environment = std::move(environment);
    options.environment.push_back("SDL_AUDIODRIVER=dummy");
    intro = std::make_unique<ChildProcess>(BuiltProgram("intro"), arguments, options);
  }
  bool WaitForLogLine(const std::string& line, int tenths) {
    for (int i = 0; i < tenths; ++i) {
      if (ReadWholeFile(dir.file("log.txt")).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  TempDir dir;
  std::unique_ptr<ChildProcess> intro;
};

using IntroWindow = GuiProgramTest;

TEST_F(IntroWindow, OpensAtTheFrameSizeAndEndsOnEscapeRelease) {
  Start("[config]\nCaption=Tavolen GUI test\nMenu=0\n", {}, {"-logs", "-nosound"});
  std::optional<XWindow> window = WaitWindow("Tavolen GUI test", true, 30);  // a loaded machine is slow
  ASSERT_TRUE(window.has_value()) << intro->Out() << intro->Err();
  std::string info = ShellOutput("xwininfo -id " + std::to_string(window->id));
  EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 300"), std::string::npos) << info;
  EXPECT_FALSE(WaitForLogLine("Application closed", 3));  // still running

  Xdo("windowfocus --sync " + std::to_string(window->id) + " keydown Escape keyup Escape");
  EXPECT_TRUE(WaitForLogLine("Application closed", 50)) << ReadWholeFile(dir.file("log.txt"));
}

TEST_F(GuiProgramTest, EscEndsTheRunWhenReleased) {
  Start("[config]\nMenu=0\n");
  std::optional<XWindow> window = WaitWindow(kTitle);
  ASSERT_TRUE(window.has_value()) << intro->Err();
  const std::string id = std::to_string(window->id);
  ShellOutput("xdotool windowfocus " + id + " keydown Escape");
  EXPECT_FALSE(intro->EndsWithin(0.8)) << "a press alone must not end the run";
  ShellOutput("xdotool windowfocus " + id + " keyup Escape");
  EXPECT_TRUE(intro->EndsWithin(5));
  EXPECT_EQ(intro->Wait(0), 0);
  EXPECT_NE(ReadWholeFile(dir.file("log.txt")).find("Main finished"), std::string::npos);
}

TEST_F(GuiProgramTest, MinimisingSetsTheIconAndScrollsTheTitle) {
  WindowManager manager;
  Start("[config]\nMenu=0\n", {"TAVOLEN_QUIT_AFTER_MS=12000"});
  std::optional<XWindow> window = WaitWindow(kTitle);
  ASSERT_TRUE(window.has_value()) << intro->Err();
  const std::string id = std::to_string(window->id);
  // The timeline's frames begin after the public functions are registered, the
  // script is loaded and the last progress screen has stood for half a second.
  ASSERT_TRUE(WaitForLogLine("GUIOv2 Public Function[VolumenDown] Added", 150));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(WindowProperty(window->id, "_NET_WM_ICON").find("32 x 32"), std::string::npos);
  ShellOutput("xdotool windowminimize " + id);
  std::set<std::string> titles;
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::string title = WindowName(window->id);
    EXPECT_EQ(title.size(), 24u) << title;
    titles.insert(title);
  }
  EXPECT_GE(titles.size(), 3u) << "the title scrolls";
  // Every title is a 24-character window onto the text with blanks around it.
  std::string padded = std::string(24, ' ') + "Talorvex presents Dunor-3 Intro" + std::string(24, ' ');
  for (const std::string& title : titles) EXPECT_NE(padded.find(title), std::string::npos) << title;
  EXPECT_NE(WindowProperty(window->id, "_NET_WM_ICON").find("32 x 32"), std::string::npos);
  ShellOutput("xdotool windowactivate " + id);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(WindowName(window->id), kTitle);
  EXPECT_TRUE(intro->EndsWithin(20));
  EXPECT_EQ(intro->Wait(0), 0);
}

}  // namespace
