// The setup dialog on an X display (run under Xvfb): the test host performs
// intro's sequence against libtavolen.so while xdotool plays the user and
// screenshots check the window shape and the controls.
#include "setup/layout.h"
#include "tests/support/process.h"
#include "tests/setup/dialog_controls.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kDrivers = {
    "--driver", "Primary Display & Co", "--mode", "640x480x16", "--mode", "800x600x16", "--mode",
    "800x600x32", "--mode", "1024x768x32", "--driver", "Second Display"};

// Host arguments: the drivers above and SETUP_Init's values.
std::vector<std::string> HostArgs(const std::vector<std::string>& init, bool sdl = false) {
  std::vector<std::string> args = kDrivers;
  args.push_back("--init");
  args.insert(args.end(), init.begin(), init.end());
  if (sdl) args.push_back("--sdl");
  return args;
}

bool Grey(const std::array<int, 3>& p, int level) { return p[0] == level && p[1] == level && p[2] == level; }

// In the sanitizer build the host's leak check is off here: once the dialog has
// been shown, what FLTK keeps in its own globals (graphics context, visual,
// Xft drawable and fonts, about 370 KB) is orphaned when the library is
// unloaded. The headless tests keep the leak check.
class NoLeakCheckInHosts : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* options = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
  }
};
const auto* const noLeakCheck = ::testing::AddGlobalTestEnvironment(new NoLeakCheckInHosts);

TEST(SetupDialogGui, ShapeArtworkAndControlsOnScreen) {
  ASSERT_FALSE(FindWindow("taVolen").has_value());
  const Screen before = Screenshot();
  ASSERT_GT(before.w, 0);
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "1", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  EXPECT_EQ(g->w, 620);
  EXPECT_EQ(g->h, 257);
  const Screen shot = Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/setup_dialog.png");
  auto at = [&](int x, int y) { return shot.At(g->x + x, g->y + y); };
  // Outside the shape the desktop shows through.
  for (const auto& [x, y] : {std::pair{619, 100}, {10, 10}, {616, 188}, {600, 250}, {300, 3}, {300, 200}, {618, 150}}) {
    EXPECT_EQ(at(x, y), before.At(g->x + x, g->y + y)) << x << "," << y;
  }
  EXPECT_TRUE(Grey(at(450, 182), 204));  // panel background
  EXPECT_TRUE(Grey(at(400, 188), 0));    // bottom line
  EXPECT_TRUE(Grey(at(616, 100), 0));    // right line
  EXPECT_TRUE(Grey(at(300, 15), 0));     // black rectangle
  const auto disc = at(128, 124);        // the logo's blue disc
  EXPECT_GT(disc[2], disc[0] + 40);
  int white = 0;                         // the banner's text
  for (int x = 414; x < 596; ++x) white += at(x, 17)[0] > 200 || at(x, 14)[0] > 200;
  EXPECT_GT(white, 10);
  EXPECT_TRUE(Grey(at(420, 9), 0));
  // Controls draw their own face over the background.
  for (int32_t id : {ID_RUN, ID_EXIT, ID_HELP, ID_FULLSCREEN, ID_STEREO}) {
    const auto [x, y] = Centre(id);
    EXPECT_FALSE(Grey(at(x + 12, y), 204)) << "control " << id;
  }
  ClickControl(*g, ID_EXIT);
  EXPECT_EQ(host.Wait(10), 3) << host.Out() << host.Err();
}

// Every boxed label (the edged static texts, the check boxes and the radio
// buttons) is drawn inside its box with at least two pixels of the control's
// face between its ink, or its box's mark, and the box's one-pixel frame.
TEST(SetupDialogGui, LabelsAndMarksKeepTheirMargin) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "1", "1", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  const Screen shot = Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/setup_dialog_labels.png");
  constexpr int kFrame = 1, kMargin = 2;
  int checked = 0;
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& c = LAYOUT_SetupControls[i];
    const bool boxed = c.kind == CTRL_CHECK || c.kind == CTRL_RADIO || (c.kind == CTRL_LABEL && (c.style & STYLE_EDGE));
    if (!boxed) continue;
    ++checked;
    const TPixelRect r = LAYOUT_Pixels(c);
    const int left = r.x + kFrame, top = r.y + kFrame, right = r.x + r.w - kFrame, bottom = r.y + r.h - kFrame;
    int ink = 0, inMargin = 0;
    std::string first;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (Grey(shot.At(g->x + x, g->y + y), 192)) continue;  // the control's face
        ++ink;
        const bool margin = x < left + kMargin || x >= right - kMargin || y < top + kMargin || y >= bottom - kMargin;
        if (margin && inMargin++ == 0) first = std::to_string(x - r.x) + "," + std::to_string(y - r.y);
      }
    }
    EXPECT_GT(ink, 20) << "\"" << c.text << "\" is drawn";
    EXPECT_EQ(inMargin, 0) << "\"" << c.text << "\" comes nearer than " << kMargin << " pixels to its box's edge, first at "
                           << first << " of " << r.w << "x" << r.h;
  }
  EXPECT_EQ(checked, 12);  // three edged texts, six check boxes, three radio buttons
  ClickControl(*g, ID_EXIT);
  EXPECT_EQ(host.Wait(10), 3) << host.Out() << host.Err();
}

TEST(SetupDialogGui, ChooseModeUntickFullScreenAndRun) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "1", "1", "0"}, true));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_RESOLUTIONS);  // opens the list at the preselected 640x480x16
  Xdo("key Down Down Return");
  ClickControl(*g, ID_FULLSCREEN);
  ClickControl(*g, ID_MMX);  // disabled: handed in off
  ClickControl(*g, ID_Q22);
  ClickControl(*g, ID_STEREO);
  Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/setup_dialog_chosen.png");
  ClickControl(*g, ID_RUN);
  ASSERT_EQ(host.Wait(20), 0) << host.Out() << host.Err();
  const std::string out = host.Out();
  EXPECT_NE(out.find("RESULT device=0 width=800 height=600 bpp=32 windowed=1 sound=1 looped=1 "
                     "soundflags=6 quality=22050 mmx=0 priority=3"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Setup accepted! (Width 800 Height 600 Bpp 32 Flags (1)"), std::string::npos);
  EXPECT_NE(out.find("UNLOADED yes"), std::string::npos) << out;
  EXPECT_NE(out.find("ENV scheme=(none) locale=C"), std::string::npos) << out;
  EXPECT_NE(out.find("SDL window ok"), std::string::npos) << out << host.Err();
}

TEST(SetupDialogGui, SdlStartedBeforeTheLibrary) {
  std::vector<std::string> args = HostArgs({"0", "800", "600", "16", "1", "0", "0", "1"}, true);
  args.push_back("--sdl-before");
  ChildProcess host(BuiltProgram("setup_host"), args);
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_RUN);
  ASSERT_EQ(host.Wait(20), 0) << host.Out() << host.Err();
  EXPECT_NE(host.Out().find("RESULT device=0 width=800 height=600 bpp=16 windowed=1 sound=0 looped=0"),
            std::string::npos)
      << host.Out();
  EXPECT_NE(host.Out().find("SDL window ok"), std::string::npos) << host.Out() << host.Err();
}

TEST(SetupDialogGui, SecondDriverGivesThePlaceholder) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "800", "600", "32", "0", "0", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_DRIVERS);
  Xdo("key Down Return");
  ClickControl(*g, ID_RUN);
  ASSERT_EQ(host.Wait(20), 0) << host.Out() << host.Err();
  // (0, 0, 0): the start mode is kept and the run is windowed
  EXPECT_NE(host.Out().find("RESULT device=1 width=800 height=600 bpp=32 windowed=1"), std::string::npos)
      << host.Out();
}

// EXIT, "X" and Esc cancel; the switches read back as handed in.
class SetupDialogCancel : public ::testing::TestWithParam<const char*> {};

TEST_P(SetupDialogCancel, EndsWithTheLogLine) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "0", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_FULLSCREEN);
  const std::string how = GetParam();
  if (how == "exit") ClickControl(*g, ID_EXIT);
  if (how == "x") ClickControl(*g, ID_CLOSE);
  if (how == "escape") Xdo("mousemove " + std::to_string(g->x + 450) + " " + std::to_string(g->y + 182) + " key Escape");
  ASSERT_EQ(host.Wait(10), 3) << host.Out() << host.Err();
  EXPECT_NE(host.Out().find("CANCELED Display Mode Selection"), std::string::npos);
  EXPECT_NE(host.Out().find("AFTER fullscreen=1 looped=0 sound=1 mmx=1"), std::string::npos) << host.Out();
  EXPECT_FALSE(FindWindow("taVolen").has_value());
}

INSTANTIATE_TEST_SUITE_P(Ways, SetupDialogCancel, ::testing::Values("exit", "x", "escape"),
                         [](const auto& info) { return CaseName(info.param); });

// The keyboard: Enter is RUN; Tab walks the tab stops from "X" (the first)
// over RUN, the driver list and EXIT, and Space presses the focused button.
struct KeyCase {
  const char* keys;
  int exitCode;
};
class SetupDialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SetupDialogKeys, EndTheDialog) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "0", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  Xdo("mousemove " + std::to_string(g->x + 450) + " " + std::to_string(g->y + 182) + " key " + GetParam().keys);
  EXPECT_EQ(host.Wait(10), GetParam().exitCode) << host.Out() << host.Err();
}

INSTANTIATE_TEST_SUITE_P(Keys, SetupDialogKeys,
                         ::testing::Values(KeyCase{"Return", 0}, KeyCase{"space", 3}, KeyCase{"Tab space", 0},
                                           KeyCase{"Tab Tab Tab space", 3}),
                         [](const auto& info) { return CaseName(info.param.keys); });

TEST(SetupDialogGui, HelpOpensTheAboutBox) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "0", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_HELP);
  const std::optional<XWindow> about = WaitWindow("About taVolen");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->w, LAYOUT_X(LAYOUT_ABOUT_W));
  EXPECT_EQ(about->h, LAYOUT_Y(LAYOUT_ABOUT_H));
  Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/about_box.png");
  ClickControl(*g, ID_RUN);  // the About box is modal: the dialog does not react
  EXPECT_TRUE(host.Running());
  Click(*about, LAYOUT_X(80) + 37, LAYOUT_Y(32) + 10);  // OK
  EXPECT_FALSE(WaitWindow("About taVolen", false).has_value());
  ClickControl(*g, ID_EXIT);
  EXPECT_EQ(host.Wait(10), 3) << host.Out() << host.Err();
}

TEST(SetupDialogGui, DragMovesTheWindow) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"0", "640", "480", "16", "0", "0", "1", "1"}));
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  const int sx = g->x + 450, sy = g->y + 182;
  Xdo("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " mousedown 1");
  for (int step = 1; step <= 5; ++step) {
    Xdo("mousemove " + std::to_string(sx + step * 20) + " " + std::to_string(sy + step * 12));
  }
  Xdo("mouseup 1");
  const std::optional<XWindow> moved = FindWindow("taVolen");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->x, g->x + 100);
  EXPECT_EQ(moved->y, g->y + 60);
  ClickControl(*moved, ID_EXIT);
  EXPECT_EQ(host.Wait(10), 3) << host.Out() << host.Err();
}

TEST(SetupDialogGui, WrongDriverShowsTheMessageBoxFirst) {
  ChildProcess host(BuiltProgram("setup_host"), HostArgs({"7", "800", "600", "16", "0", "0", "1", "1"}));
  const std::optional<XWindow> box = WaitWindow("tavolen");
  ASSERT_TRUE(box) << host.Out() << host.Err();
  EXPECT_FALSE(FindWindow("taVolen").has_value());
  Screenshot(TAVOLEN_BUILD_DIR "/tests/setup/wrong_driver_box.png");
  Click(*box, box->w / 2, 56 + 11);  // OK
  const std::optional<XWindow> g = WaitWindow("taVolen");
  ASSERT_TRUE(g) << host.Out() << host.Err();
  ClickControl(*g, ID_RUN);
  ASSERT_EQ(host.Wait(10), 0) << host.Out() << host.Err();
  EXPECT_NE(host.Out().find("RESULT device=0 width=800 height=600 bpp=16"), std::string::npos) << host.Out();
}

}  // namespace
