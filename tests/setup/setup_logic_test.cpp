// The setup dialog's logic without a display: the caller's sequence (drivers,
// modes, SETUP_Init, results) run against a scripted front end that plays the
// user, plus the limits of the tables.
#include "setup/dialog_logic.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scripted front end: what it was asked to show, and the user's actions.
struct FakeUser {
  // When false, the first callback of kFake reports no display, and Init is expected to fail
  // without running the dialog.
  bool display = true;
  std::vector<std::string> boxes;
  // Plays the user once the dialog is up: true accepts the choices, false is EXIT. The default
  // accepts an untouched dialog.
  std::function<bool(TSetupDialog&)> act = [](TSetupDialog&) { return true; };
  int runs = 0, closes = 0;
  // A value still at -1 means the dialog callback did not run, since 0 is a valid index.
  int32_t shownDriver = -1, shownResolution = -1;  // selections when the dialog appeared
  bool shownMmxEnabled = true;
};
// The callbacks in kFake capture nothing, so they reach the running test's FakeUser through this
// pointer. It is set between SetUp and TearDown and null otherwise.
FakeUser* user = nullptr;

// The entries are positional: display check, message box, dialog run, close.
const TSetupFrontend kFake = {
    [] { return user->display; },
    [](const char* text) { user->boxes.emplace_back(text); },
    [](TSetupDialog& d) {
      // The selections are recorded after start-up and before act, because act may change them.
      // Recording later would show the user's choices instead of the preselection.
      SETUPDLG_StartUp(d);
      ++user->runs;
      user->shownDriver = d.driver;
      user->shownResolution = d.resolution;
      user->shownMmxEnabled = d.mmxEnabled;
      return user->act(d);
    },
    [] { ++user->closes; }};

// GoogleTest builds a new fixture for each test, so dialog, results and fake start fresh there.
// Loops inside a test must reset what they reuse.
class SetupLogic : public ::testing::Test {
 protected:
  void SetUp() override { user = &fake; }
  void TearDown() override { user = nullptr; }

  // Adds a driver with modes given as {w, h, d} triples.
  void Driver(const char* name, std::vector<std::array<int32_t, 3>> modes) {
    // Modes go to the driver added last, so each driver's modes must follow it directly.
    SETUPDLG_AddDriver(*dialog, name);
    for (const auto& m : modes) SETUPDLG_AddResolution(*dialog, m[0], m[1], m[2]);
  }
  // SETUP_Init with driver and mode; switches full screen, looped, sound, MMX.
  bool Init(int32_t driver, int32_t w, int32_t h, int32_t d, std::array<int32_t, 4> sw = {1, 0, 1, 1}) {
    // The four values of sw stand in the same order as results.switches, so sw[2] is the sound
    // switch. The default has looped off and the rest on.
    return SETUPDLG_Init(*dialog, results, kFake, driver, w, h, d, sw[0], sw[1], sw[2], sw[3]);
  }

  std::unique_ptr<TSetupDialog> dialog = std::make_unique<TSetupDialog>();
  TSetupResults results;
  FakeUser fake;
};

// Expected indices count into this list: 640x480x8 is entry 4 and 640x480x16 entry 5. Reordering
// it changes the expectations of the tests that use it.
const std::vector<std::array<int32_t, 3>> kSixModes = {
    {320, 240, 16}, {400, 300, 16}, {512, 384, 16}, {640, 400, 16}, {640, 480, 8}, {640, 480, 16}};

TEST_F(SetupLogic, LoadState) {
  EXPECT_EQ(dialog->lastDriver, -1);
  EXPECT_EQ(dialog->soundFlags, 4);
  EXPECT_EQ(dialog->soundQuality, 44100);
  EXPECT_EQ(SETUPDLG_DriverCount(*dialog), 0);
}

TEST_F(SetupLogic, PreselectsTheRequestedModeElseTheFirst) {
  struct Case {
    int32_t w, h, d;
    int32_t expected;
  };
  // 640x480x24 has a matching size but no matching depth, so it falls back to entry 0. 0x110
  // counts by its low byte, 0x10 = 16, and therefore finds entry 5.
  for (const Case c : {Case{640, 480, 16, 5}, Case{640, 480, 8, 4}, Case{640, 480, 24, 0},
                       Case{1024, 768, 16, 0}, Case{640, 480, 0x110, 5}}) {
    // Without a new dialog, Driver would append a second "Primary" behind the one from the
    // previous case.
    dialog = std::make_unique<TSetupDialog>();
    Driver("Primary", kSixModes);
    fake.act = [](TSetupDialog&) { return true; };
    ASSERT_TRUE(Init(0, c.w, c.h, c.d));
    EXPECT_EQ(fake.shownResolution, c.expected) << c.w << "x" << c.h << "x" << c.d;
    EXPECT_EQ(results.width, kSixModes[c.expected][0]);
    EXPECT_EQ(results.height, kSixModes[c.expected][1]);
    EXPECT_EQ(results.depth, kSixModes[c.expected][2]);
  }
}

// The request 800x600x16 is entry 1 on both A and B, while C lacks it. Entry 2 on A has the same
// size with depth 32, so a selection carried over from the screen would give a different result.
TEST_F(SetupLogic, DriverChangePreselectsTheRequestedModeNotTheLastShown) {
  Driver("A", {{640, 480, 16}, {800, 600, 16}, {800, 600, 32}});
  Driver("B", {{1024, 768, 32}, {800, 600, 16}, {640, 480, 16}});
  Driver("C", {{1280, 1024, 32}});
  fake.act = [](TSetupDialog& d) {
    SETUPDLG_SelectResolution(d, 2);  // user shows 800x600x32 on A
    SETUPDLG_SelectDriver(d, 1);      // B: the requested 800x600x16, its second entry
    EXPECT_EQ(d.resolution, 1);
    SETUPDLG_SelectDriver(d, 2);      // C has no such mode: first entry
    EXPECT_EQ(d.resolution, 0);
    EXPECT_EQ(d.width, 1280);
    SETUPDLG_SelectDriver(d, 0);      // back on A: requested again, not 800x600x32
    EXPECT_EQ(d.resolution, 1);
    SETUPDLG_SelectDriver(d, 1);
    return true;
  };
  ASSERT_TRUE(Init(0, 800, 600, 16));
  EXPECT_EQ(results.driver, 1);
  EXPECT_EQ(results.width, 800);
  EXPECT_EQ(results.height, 600);
  EXPECT_EQ(results.depth, 16);
}

TEST_F(SetupLogic, CancelLeavesTheSwitchesAsHandedIn) {
  struct Case {
    std::array<int32_t, 4> in;
    std::array<bool, 4> out;
  };
  // The third case checks the reduction to a byte: 256 and 0x200 have a low byte of 0 and read as
  // off, 0x101 leaves 1 and -1 leaves 255, both on.
  for (const Case c : {Case{{1, 0, 1, 1}, {true, false, true, true}},
                       Case{{0, 1, 0, 0}, {false, true, false, false}},
                       Case{{256, 0x101, -1, 0x200}, {false, true, true, false}}}) {
    dialog = std::make_unique<TSetupDialog>();
    // Cleared so that the zeros checked below belong to this round.
    results = TSetupResults{};
    Driver("Primary", kSixModes);
    fake.act = [](TSetupDialog& d) {
      // Flipping makes a switch copied from the dialog differ from the one handed in. MMX is the
      // exception when it came in as off, because its box is then disabled and the flip does
      // nothing.
      for (int s = 0; s < 4; ++s) SETUPDLG_SetSwitch(d, static_cast<TSetupSwitch>(s), !d.switches[s]);
      SETUPDLG_SelectResolution(d, 3);
      return false;  // EXIT
    };
    EXPECT_FALSE(Init(0, 640, 480, 16, c.in));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(results.switches[s], c.out[s]) << "switch " << s;
    EXPECT_EQ(results.width, 0);  // nothing else was copied
    EXPECT_EQ(results.soundFlags, 0);
  }
  // The fake outlives the loop, so this is one close per case: cancelling closes the front end
  // too.
  EXPECT_EQ(fake.closes, 3);
}

// Apart from the sound flags, which stay at 4, every choice here ends up different from its
// starting value, so a field left out of the copy would show.
TEST_F(SetupLogic, RunCopiesEveryChoice) {
  Driver("A", kSixModes);
  Driver("B", {{800, 600, 32}, {1024, 768, 32}});
  fake.act = [](TSetupDialog& d) {
    SETUPDLG_SelectDriver(d, 1);
    SETUPDLG_SelectResolution(d, 1);
    SETUPDLG_SetSwitch(d, SWITCH_FULLSCREEN, false);
    SETUPDLG_SetSwitch(d, SWITCH_LOOPED, true);
    SETUPDLG_SetSwitch(d, SWITCH_SOUND, false);
    SETUPDLG_SetSwitch(d, SWITCH_MMX, false);
    SETUPDLG_SelectQuality(d, 2);
    SETUPDLG_SelectPriority(d, 5);
    return true;
  };
  ASSERT_TRUE(Init(0, 640, 480, 16, {1, 0, 1, 1}));
  EXPECT_EQ(results.driver, 1);
  EXPECT_EQ(results.width, 1024);
  EXPECT_EQ(results.height, 768);
  EXPECT_EQ(results.depth, 32);
  EXPECT_EQ(results.switches[SWITCH_FULLSCREEN], false);
  EXPECT_EQ(results.switches[SWITCH_LOOPED], true);
  EXPECT_EQ(results.switches[SWITCH_SOUND], false);
  EXPECT_EQ(results.switches[SWITCH_MMX], false);
  EXPECT_EQ(results.soundQuality, 11000);
  EXPECT_EQ(results.soundFlags, 4);
  EXPECT_EQ(results.priority, 5);
}

TEST_F(SetupLogic, StartValuesOfAnUntouchedDialog) {
  Driver("A", kSixModes);
  ASSERT_TRUE(Init(0, 640, 480, 16));
  EXPECT_EQ(results.priority, 3);
  EXPECT_EQ(results.soundFlags, 4);
  EXPECT_EQ(results.soundQuality, 44100);
  // Both boxes ticked belong to the start value 4 of the sound flags.
  EXPECT_TRUE(dialog->stereo && dialog->threeD);
  EXPECT_EQ(dialog->qualityIndex, 0);
}

TEST_F(SetupLogic, SoundQualityRadios) {
  // Index 0 comes last because it is also the starting choice; by then 1 has been selected, so
  // 44100 must have been set anew.
  for (int32_t i : {2, 1, 0}) {
    SETUPDLG_SelectQuality(*dialog, i);
    EXPECT_EQ(dialog->soundQuality, SETUP_Qualities[i]);
  }
  EXPECT_EQ(SETUP_Qualities[2], 11000);  // not 11025
  // Index 3 is past the three radios and is ignored, leaving the 44100 of the loop's last round.
  SETUPDLG_SelectQuality(*dialog, 3);
  EXPECT_EQ(dialog->soundQuality, 44100);
}

TEST_F(SetupLogic, StereoAnd3DFlagArithmetic) {
  struct Step {
    bool stereo;  // which box is clicked
    bool on;      // its state after the click
    int32_t flags;
  };
  // The steps build on each other from the start value 4. Stereo works the opposite way to 3D:
  // switching it off adds 2 (4 to 6) and on takes 2 away (2 to 0), while 3D off takes 4 away (6 to
  // 2) and on adds 4 (0 to 4).
  const std::vector<Step> steps = {{true, false, 6},  {false, false, 2}, {true, true, 0},
                                   {false, true, 4}, {false, false, 0}, {false, true, 4}};
  for (const Step& s : steps) {
    if (s.stereo) {
      SETUPDLG_SetStereo(*dialog, s.on);
    } else {
      SETUPDLG_SetThreeD(*dialog, s.on);
    }
    EXPECT_EQ(dialog->soundFlags, s.flags);
  }
}

TEST_F(SetupLogic, WrongDriverIndexShowsTheBoxThenUsesDriverZero) {
  // With two drivers the valid indices are 0 and 1, so 2 is the first one past the list, and 16
  // the first past the whole table.
  for (int32_t bad : {-1, 2, 16, 1000}) {
    dialog = std::make_unique<TSetupDialog>();
    fake.boxes.clear();
    Driver("A", {{640, 480, 16}, {800, 600, 16}});
    Driver("B", {{800, 600, 16}});
    ASSERT_TRUE(Init(bad, 800, 600, 16));
    ASSERT_EQ(fake.boxes.size(), 1u) << bad;
    EXPECT_EQ(fake.boxes[0], "Tavolen ERROR: Wrong driver initialization!");
    EXPECT_EQ(fake.shownDriver, 0);
    // The requested mode is still looked up after the fallback: 800x600x16 is entry 1 of driver A.
    EXPECT_EQ(fake.shownResolution, 1);
    EXPECT_EQ(results.driver, 0);
  }
  fake.boxes.clear();
  dialog = std::make_unique<TSetupDialog>();
  Driver("A", {{640, 480, 16}});
  Driver("B", {{640, 480, 16}});
  ASSERT_TRUE(Init(1, 640, 480, 16));
  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_EQ(results.driver, 1);
}

// Width 0 is how the caller learns that no mode was chosen; setup_host then keeps its requested
// size and turns windowed on.
TEST_F(SetupLogic, PlaceholderEntryReturnsWidthZero) {
  Driver("Primary", kSixModes);
  Driver("Broken device", {{0, 0, 0}});
  EXPECT_STREQ(dialog->drivers[1].texts[0], "0x0x0");
  fake.act = [](TSetupDialog& d) {
    SETUPDLG_SelectDriver(d, 1);
    return true;
  };
  ASSERT_TRUE(Init(0, 640, 480, 16));
  EXPECT_EQ(results.driver, 1);
  EXPECT_EQ(results.width, 0);
  EXPECT_EQ(results.height, 0);
  EXPECT_EQ(results.depth, 0);
}

TEST_F(SetupLogic, ModeTextsUseTheDepthByte) {
  // Depths are cut to their low byte before the text is made: 0x120 gives 0x20 = 32 and -1 gives
  // 255. Width and height are not cut, so -1 stays in the text.
  Driver("A", {{640, 480, 0x120}, {-1, 2, 255}, {800, 600, -1}});
  const TSetupDriver& d = dialog->drivers[0];
  EXPECT_STREQ(d.texts[0], "640x480x32");
  EXPECT_EQ(d.depths[0], 32);
  EXPECT_STREQ(d.texts[1], "-1x2x255");
  EXPECT_STREQ(d.texts[2], "800x600x255");
}

TEST_F(SetupLogic, NoDisplayReturnsFalseWithoutDialog) {
  fake.display = false;
  Driver("A", kSixModes);
  // Driver 7 is outside the list, yet no box may appear: the missing display has to end Init
  // before the driver index is complained about. The switches must be stored even so.
  EXPECT_FALSE(Init(7, 640, 480, 16, {0, 1, 1, 0}));
  EXPECT_EQ(fake.runs, 0);
  EXPECT_EQ(fake.closes, 0);
  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_FALSE(results.switches[SWITCH_FULLSCREEN]);
  EXPECT_TRUE(results.switches[SWITCH_LOOPED]);
  EXPECT_TRUE(results.switches[SWITCH_SOUND]);
}

// MMX handed in as off cannot be switched on by the user, unlike the other three switches.
TEST_F(SetupLogic, MmxOffIsDisabled) {
  Driver("A", kSixModes);
  fake.act = [](TSetupDialog& d) {
    SETUPDLG_SetSwitch(d, SWITCH_MMX, true);  // a click on the disabled box changes nothing
    return true;
  };
  ASSERT_TRUE(Init(0, 640, 480, 16, {1, 0, 1, 0}));
  EXPECT_FALSE(fake.shownMmxEnabled);
  EXPECT_FALSE(results.switches[SWITCH_MMX]);
}

TEST_F(SetupLogic, NoDriversAtAll) {
  ASSERT_TRUE(Init(0, 640, 480, 16));
  ASSERT_EQ(fake.boxes.size(), 1u);  // driver 0 is outside an empty list
  EXPECT_EQ(results.driver, 0);
  EXPECT_EQ(results.width, 0);
}

TEST_F(SetupLogic, DriverLimitDropsFurtherDriversAndTheirModes) {
  for (int i = 0; i < SETUP_MAX_DRIVERS; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'D');
    Driver(name.c_str(), {{640, 480, 16}});
  }
  // The modes of a dropped driver must be dropped with it. Otherwise they would land on D15, whose
  // count would grow beyond 1.
  Driver("extra", {{1, 2, 3}, {4, 5, 6}});
  Driver("extra2", {{7, 8, 9}});
  EXPECT_EQ(SETUPDLG_DriverCount(*dialog), SETUP_MAX_DRIVERS);
  const TSetupDriver& last = dialog->drivers[SETUP_MAX_DRIVERS - 1];
  EXPECT_STREQ(last.description, "D15");
  EXPECT_EQ(last.count, 1);
  EXPECT_EQ(last.widths[0], 640);
  ASSERT_TRUE(Init(SETUP_MAX_DRIVERS, 640, 480, 16));  // the dropped driver's index is wrong
  EXPECT_EQ(fake.boxes.size(), 1u);
}

TEST_F(SetupLogic, ResolutionLimitAndDescriptionLength) {
  const std::string longName(300, 'x');
  SETUPDLG_AddDriver(*dialog, longName.c_str());
  // Each width is different, so the last stored entry shows that the five surplus modes were
  // dropped and did not overwrite earlier ones.
  for (int i = 0; i < SETUP_MAX_RESOLUTIONS + 5; ++i) SETUPDLG_AddResolution(*dialog, 100 + i, 100, 16);
  const TSetupDriver& d = dialog->drivers[0];
  EXPECT_EQ(std::string(d.description), longName.substr(0, SETUP_TEXT_SIZE - 1));
  EXPECT_EQ(d.count, SETUP_MAX_RESOLUTIONS);
  EXPECT_EQ(d.widths[SETUP_MAX_RESOLUTIONS - 1], 100 + SETUP_MAX_RESOLUTIONS - 1);
  ASSERT_TRUE(Init(0, 100 + SETUP_MAX_RESOLUTIONS - 1, 100, 16));
  EXPECT_EQ(fake.shownResolution, SETUP_MAX_RESOLUTIONS - 1);
}

TEST_F(SetupLogic, ResolutionBeforeAnyDriverIsIgnored) {
  SETUPDLG_AddResolution(*dialog, 640, 480, 16);
  // Also looks into the unused first slot, where a stray mode would later turn up as driver A's.
  EXPECT_EQ(dialog->drivers[0].count, 0);
  Driver("A", {{800, 600, 16}});
  EXPECT_EQ(dialog->drivers[0].count, 1);
  EXPECT_EQ(dialog->drivers[0].widths[0], 800);
}

TEST_F(SetupLogic, SelectionsOutsideTheListsAreIgnored) {
  Driver("A", {{640, 480, 16}});
  SETUPDLG_SelectDriver(*dialog, 1);
  SETUPDLG_SelectDriver(*dialog, -1);
  EXPECT_EQ(dialog->driver, 0);
  // Each index lies just past its end: the resolution table's size, and 6 for priorities numbered
  // 0 to 5.
  SETUPDLG_SelectResolution(*dialog, SETUP_MAX_RESOLUTIONS);
  SETUPDLG_SelectPriority(*dialog, 6);
  EXPECT_EQ(dialog->resolution, 0);
  EXPECT_EQ(dialog->priority, SETUP_START_PRIORITY);
}

TEST_F(SetupLogic, DragMovesByTheMouseSinceTheLastPosition) {
  int32_t dx = 0, dy = 0;
  EXPECT_FALSE(SETUPDLG_DragMove(*dialog, 5, 5, &dx, &dy));
  SETUPDLG_DragStart(*dialog, 100, 100);
  SETUPDLG_DragStart(*dialog, 300, 300);  // already dragging: the anchor stays
  // Measured from the first anchor: 110 - 100 = 10 and 95 - 100 = -5. Each move then makes its
  // position the new anchor, so the next one gives 112 - 110 = 2 and 99 - 95 = 4.
  ASSERT_TRUE(SETUPDLG_DragMove(*dialog, 110, 95, &dx, &dy));
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, -5);
  ASSERT_TRUE(SETUPDLG_DragMove(*dialog, 112, 99, &dx, &dy));
  EXPECT_EQ(dx, 2);
  EXPECT_EQ(dy, 4);
  SETUPDLG_DragEnd(*dialog);
  EXPECT_FALSE(SETUPDLG_DragMove(*dialog, 200, 200, &dx, &dy));
}

TEST_F(SetupLogic, PriorityNames) {
  const char* expected[] = {"LOWEST", "LOW", "NORMAL", "HIGH", "HIGHEST", "CRITICAL"};
  for (int i = 0; i < SETUP_PRIORITY_COUNT; ++i) EXPECT_STREQ(SETUP_PriorityNames[i], expected[i]);
  EXPECT_STREQ(SETUP_PriorityNames[SETUP_START_PRIORITY], "HIGH");
}

}  // namespace
