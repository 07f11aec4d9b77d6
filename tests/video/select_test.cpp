// Device and mode selection: enumeration into the fixed tables, the filters,
// and the call sequence into the setup library (a recording stand-in).
#include "tests/video/display_fixture.h"
#include "video/select.h"
#include "video/ddraw_result.h"
#include "runtime/settings.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"
#include "platform/sys.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kFake = "tavolen_test_setup";
constexpr const char* kIncomplete = "tavolen_test_setup_incomplete";

using Configure = void (*)(int, int32_t, int32_t, int32_t, uint8_t, uint8_t);
using Calls = const char* (*)();

// Keeps the stand-in loaded for the test and reaches its recording.
class FakeSetup {
 public:
  // Loads the library by the same name that the fixture passes to the selection code, so that both
  // are meant to reach one recording. Both entry points are looked up by their exported names, and
  // a failed lookup shows up in loaded().
  FakeSetup() : library_(SYS_LoadLibrary(kFake)) {
    configure_ = reinterpret_cast<Configure>(SYS_GetProcAddress(library_, "FAKE_Configure"));
    calls_ = reinterpret_cast<Calls>(SYS_GetProcAddress(library_, "FAKE_Calls"));
  }
  ~FakeSetup() { SYS_FreeLibrary(library_); }
  bool loaded() const { return configure_ && calls_; }
  void Answer(bool accept, int32_t driver, int32_t w, int32_t h, uint8_t b, bool full) {
    configure_(accept, driver, w, h, b, full);
  }
  // Copies the recording into a string, so a result that was fetched earlier does not depend on
  // the library's buffer.
  std::string calls() const { return calls_(); }

 private:
  void* library_;
  Configure configure_ = nullptr;
  Calls calls_ = nullptr;
};

// Gives the fake displays the same 1024, 768 and 32, so that they differ only in name and size
// list.
DD_FakeDisplay Display(const std::string& name, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
  return DD_FakeDisplay{name, 1024, 768, 32, std::move(sizes)};
}

class SelectTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    VIDEO_SetSetupLibraryName(kFake);
    // Stops the test here if an entry point was not found, because Answer() and calls() go through
    // the pointers unchecked.
    ASSERT_TRUE(fake.loaded());
  }
  void TearDown() override {
    VIDEO_SetSetupLibraryName(nullptr);
    DisplayTest::TearDown();
  }
  // Runs the dialog with the start values of VIDEO_Init.
  bool RunMenu() {
    width = 400;
    height = 300;
    bpp = 32;
    windowed = 1;
    device = 0;
    return VIDEO_SetupMenu(&width, &height, &bpp, &windowed, &device);
  }
  // Constructed with the test object, before SetUp() runs, and destroyed after TearDown(), so the
  // library stays loaded for the whole test.
  FakeSetup fake;
  uint32_t width = 0, height = 0;
  uint8_t bpp = 0;
  int32_t windowed = 0, device = 0;
};

TEST_F(SelectTest, DevicesAndModesFillTheTablesInEnumerationOrder) {
  DD_SetFakeDisplays({Display("First", {{800, 600}}), Display("Second", {{640, 480}, {320, 200}})});
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  ASSERT_EQ(VIDEO_DeviceCount, 2u);
  EXPECT_STREQ(VIDEO_Devices[1].driverDescription, "Second");
  EXPECT_TRUE(log.contains("Device[ 0] display"));
  EXPECT_TRUE(log.contains("Device[ 1] display2"));
  const uint8_t zero[16] = {};
  EXPECT_EQ(std::memcmp(VIDEO_Devices[0].identifier, zero, 16), 0);
  EXPECT_NE(std::memcmp(VIDEO_Devices[1].identifier, zero, 16), 0);
  // Two sizes in five depths make ten modes. The depth changes fastest: indexes 0 to 4 are 640
  // wide, 5 to 9 are 320 wide, and m % 5 picks the depth.
  ASSERT_EQ(VIDEO_ModeCount[1], 10u);
  const uint8_t depths[5] = {8, 15, 16, 24, 32};
  for (uint32_t m = 0; m < 10; ++m) {
    EXPECT_EQ(VIDEO_Modes[1][m].width, m < 5 ? 640u : 320u);
    EXPECT_EQ(VIDEO_Modes[1][m].bpp, depths[m % 5]);
  }
}

TEST_F(SelectTest, TablesKeepSixteenDevicesAndSixtyFourModes) {
  std::vector<DD_FakeDisplay> many;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  // Fourteen sizes in five depths make 70 modes, six more than the table keeps, and twenty
  // displays exceed the sixteen device slots.
  for (uint32_t i = 0; i < 14; ++i) sizes.push_back({640 + i * 8, 480});
  for (int i = 0; i < 20; ++i) many.push_back(Display("Display " + std::to_string(i), sizes));
  DD_SetFakeDisplays(many);
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  EXPECT_EQ(VIDEO_DeviceCount, VIDEO_MAX_DEVICES);
  EXPECT_EQ(VIDEO_ModeCount[15], VIDEO_MAX_MODES);
  // The last kept index is 63 = 12 * 5 + 3, so it holds size 12, which is 640 + 96 = 736 wide, in
  // depth number 3, which is 24.
  EXPECT_EQ(VIDEO_Modes[15][63].width, 640u + 12 * 8);
  EXPECT_EQ(VIDEO_Modes[15][63].bpp, 24);
  EXPECT_TRUE(log.contains("the rest are left out"));
  EXPECT_TRUE(log.contains("has 70 modes; only the first 64 are kept"));
}

// The system's display (SDL's dummy one here, 1024 x 768 with that mode
// only) offers the usual sizes that fit besides its own, smallest first, each
// in every depth.
TEST_F(SelectTest, TheDesktopAndTheUsualSizesThatFitAreOffered) {
  DD_SetFakeDisplays({});
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  ASSERT_EQ(VIDEO_DeviceCount, 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {800, 600}, {1024, 768}};
  constexpr uint8_t kDepths[] = {8, 15, 16, 24, 32};
  ASSERT_EQ(VIDEO_ModeCount[0], sizes.size() * 5);
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (size_t d = 0; d < 5; ++d) {
      // Rows are grouped by size: 800 x 600 in 24 bits is i = 1, d = 3, hence index 8 of 15.
      const VideoMode& mode = VIDEO_Modes[0][i * 5 + d];
      EXPECT_EQ(mode.width, sizes[i].first);
      EXPECT_EQ(mode.height, sizes[i].second);
      EXPECT_EQ(mode.bpp, kDepths[d]);
    }
  }
}

TEST_F(SelectTest, NoDeviceEndsTheSelection) {
  DD_InjectFailure(DD_Op::EnumerateDevices, DDERR_GENERIC, 1);
  EXPECT_FALSE(VIDEO_EnumerateDevices());
  EXPECT_EQ(VIDEO_DeviceCount, 0u);
  EXPECT_TRUE(BoxContains("Device count=0"));
}

TEST_F(SelectTest, NoDeviceWithoutTheNewerInterfaceEndsTheSelection) {
  DD_InjectFailure(DD_Op::QueryInterface, DDERR_GENERIC, 1);
  EXPECT_FALSE(VIDEO_EnumerateDevices());
  EXPECT_TRUE(BoxContains("¿¿Direct X 5+??"));
  // The query comes after an object has been created, so the count shows that the failure path
  // released it.
  EXPECT_EQ(DD_LiveObjectCount(), 0);
}

TEST_F(SelectTest, ADeviceThatCannotBeOpenedGetsThePlaceholderOnly) {
  DD_SetFakeDisplays({Display("Broken", {{800, 600}}), Display("Good", {{800, 600}})});
  // The failure applies to one call only, so the first display fails to open and the second still
  // gets its modes.
  DD_InjectFailure(DD_Op::DirectDrawCreate, DDERR_GENERIC, 1);
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  EXPECT_EQ(VIDEO_ModeCount[0], 0u);
  EXPECT_TRUE(log.boxes().empty());
  fake.Answer(true, 0, 0, 0, 0, true);
  ASSERT_TRUE(RunMenu());
  std::string calls = fake.calls();
  // A device without modes is still passed on, with a 0,0,0 entry, so the driver numbers keep
  // matching the device table. The second display starts at 15 bits because the 8-bit mode is
  // filtered out.
  EXPECT_NE(calls.find("AddDriver(Broken);AddResolution(0,0,0);AddDriver(Good);AddResolution(800,600,15)"),
            std::string::npos) << calls;
  // The placeholder chosen: default size, windowed.
  EXPECT_EQ(width, 400u);
  // The answer asked for full screen, but with the placeholder resolution the windowed start value
  // stands.
  EXPECT_EQ(windowed, 1);
}

struct FilterCase {
  // Also becomes the generated test's name, so it has to differ between the cases.
  const char* name;
  int32_t fixedScreen, no8bpp;
  // Permitted screens; an empty list sets no restriction, and a depth of 0 in an entry matches any
  // depth that the other rules let through.
  std::vector<TScreenEntry> allowed;
  std::vector<VideoMode> offered, refused;
};

class SelectFilterTest : public DisplayTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SelectFilterTest, ModesAreOfferedByTheRules) {
  const FilterCase& c = GetParam();
  GBL_Config.FixedScreen = c.fixedScreen;
  GBL_Config.FixedWidth = 400;
  GBL_Config.FixedHeight = 300;
  GBL_Config.No8bpp = c.no8bpp;
  for (size_t i = 0; i < c.allowed.size(); ++i) GBL_Config.Screens[i] = c.allowed[i];
  // The zero entry ends the list. Without it, entries left in the configuration behind the copied
  // ones could still take part.
  GBL_Config.Screens[c.allowed.size()] = TScreenEntry{0, 0, 0};
  for (const VideoMode& mode : c.offered) EXPECT_TRUE(VIDEO_ModeOffered(mode)) << c.name << " " << mode.width;
  for (const VideoMode& mode : c.refused) EXPECT_FALSE(VIDEO_ModeOffered(mode)) << c.name << " " << mode.width;
}

// The rules combine. In "defaults" 400 x 300 just passes, while 399 x 600 fails on its width
// alone. In "any depth" the list admits 640 x 480 in any depth, yet the 8-bit mode is still
// refused by No8bpp. In "exact depth" both switches are off, so only the list decides, and size
// and depth must match the same entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectFilterTest,
    ::testing::Values(
        FilterCase{"defaults", 1, 1, {}, {{640, 480, 16}, {400, 300, 32}}, {{320, 200, 32}, {640, 480, 8}, {399, 600, 16}}},
        FilterCase{"no filters", 0, 0, {}, {{320, 200, 8}, {640, 480, 8}}, {}},
        FilterCase{"any depth", 1, 1, {{640, 480, 0}}, {{640, 480, 15}, {640, 480, 32}}, {{640, 480, 8}, {800, 600, 32}}},
        FilterCase{"exact depth", 0, 0, {{800, 600, 16}, {640, 480, 32}}, {{800, 600, 16}, {640, 480, 32}},
                   {{800, 600, 32}, {640, 480, 16}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may not contain spaces, so "no filters" becomes "no_filters".
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(SelectTest, CallSequenceIntoTheLibraryAndTheChoicesTakenBack) {
  DD_SetFakeDisplays({Display("Screen", {{800, 600}, {320, 200}})});
  GBL_Config.Looped = 0;
  GBL_Config.Sound = 1;
  GBL_Config.MMX = 1;
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  fake.Answer(true, 0, 800, 600, 16, true);
  ASSERT_TRUE(RunMenu());
  // The whole string is compared because the order matters: drivers and resolutions are added
  // first, Init passes the start values, and only then are the choices read. The 8-bit modes and
  // 320 x 200 are missing because the filters drop them before the library sees them.
  EXPECT_EQ(fake.calls(),
            "AddDriver(Screen);AddResolution(800,600,15);AddResolution(800,600,16);AddResolution(800,600,24);"
            "AddResolution(800,600,32);Init(0,400,300,32,0,0,1,1);GetDriver;GetSound;GetLooped;GetSoundFlags;"
            "GetSoundQuality;GetMMX;GetPriority;GetFullScreen;GetResolution;");
  EXPECT_EQ(width, 800u);
  EXPECT_EQ(height, 600u);
  EXPECT_EQ(bpp, 16);
  EXPECT_EQ(windowed, 0);
  EXPECT_EQ(GBL_Config.Sound, 0);
  EXPECT_EQ(GBL_Config.Looped, 1);
  EXPECT_EQ(GBL_Config.SoundFlags, 5);
  EXPECT_EQ(GBL_Config.SoundQuality, 22050);
  EXPECT_EQ(GBL_Config.MMX, 0);
  EXPECT_EQ(GBL_Config.Priority, 4);
  EXPECT_TRUE(log.contains("Transfering info to DLL. DeviceNumber 1."));
  EXPECT_TRUE(log.contains("Calling DLL functions"));
  EXPECT_TRUE(log.contains("DLL closed!"));
}

TEST_F(SelectTest, ACancelledDialogEndsTheSelection) {
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  fake.Answer(false, 0, 0, 0, 0, false);
  EXPECT_FALSE(RunMenu());
  EXPECT_TRUE(log.contains("CANCELED Display Mode Selection"));
  // After a cancel no driver choice is read back, which is the first of the reads after Init.
  EXPECT_EQ(fake.calls().find("GetDriver"), std::string::npos);
}

TEST_F(SelectTest, AMissingOrIncompleteLibraryIsReported) {
  ASSERT_TRUE(VIDEO_EnumerateDevices());
  VIDEO_SetSetupLibraryName("tavolen_does_not_exist");
  EXPECT_FALSE(RunMenu());
  EXPECT_TRUE(BoxContains("Calling DLL tavolen_does_not_exist"));
  EXPECT_TRUE(BoxContains("Video Initializing DLL menu"));
  // Drops the reports of the first attempt, so that the checks below see only those of the
  // incomplete library.
  log.clear();
  VIDEO_SetSetupLibraryName(kIncomplete);
  EXPECT_FALSE(RunMenu());
  EXPECT_TRUE(BoxContains("Searching DLL function SETUP_GetPriority"));
  EXPECT_TRUE(BoxContains("Video Initializing, getting functions from DLL"));
}

TEST_F(SelectTest, InitWithoutMenuTakesTheDefaultsWithoutEnumerating) {
  GBL_Config.Menu = 0;
  GBL_Config.DefaultWidth = 640;
  GBL_Config.DefaultHeight = 480;
  GBL_Config.DefaultBpp = 16;
  GBL_Config.FullScreen = 1;
  // The count is global and may be left over from another test; starting from 0 makes an
  // enumeration visible.
  VIDEO_DeviceCount = 0;
  ASSERT_TRUE(VIDEO_Init());
  EXPECT_EQ(VIDEO_DeviceCount, 0u);
  EXPECT_EQ(VIDEO_ScreenWidth, 640u);
  // The frame stays 400 wide on a 640 wide screen, since the two sizes are kept apart here.
  EXPECT_EQ(VIDEO_FrameWidth, 400u);
  EXPECT_EQ(VIDEO_Bpp, 16);
  EXPECT_FALSE(VIDEO_Windowed);
  EXPECT_EQ(VIDEO_Device, 0);
}

// Headless the dialog is skipped for this run only: `Menu` stays on, so a
// saved configuration still shows the dialog on a desktop later.
TEST_F(SelectTest, HeadlessTheDialogIsUnavailableAndTheLogSaysWhy) {
  GBL_Config.Menu = 1;
  GBL_Config.FixedScreen = 0;
  fake.Answer(true, 0, 0, 0, 0, false);
  ASSERT_TRUE(VIDEO_Init());
  EXPECT_EQ(GBL_Config.Menu, 1);
  EXPECT_TRUE(log.contains("No display: setup dialog not available"));
  EXPECT_EQ(VIDEO_FrameWidth, VIDEO_ScreenWidth);
  EXPECT_TRUE(fake.calls().empty());
}

// With a display but no setup library, `Menu` goes off (and would be saved
// so), and the log names the places searched, once.
TEST_F(SelectTest, AMissingLibraryTurnsTheMenuOffAndNamesThePlacesSearched) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because setenv() may invalidate the pointer that getenv() returned; `saved` itself then
  // only tells whether the variable existed.
  std::string display = saved ? saved : "";
  setenv("DISPLAY", ":97", 1);  // never opened: without the library nothing is shown
  VIDEO_SetSetupLibraryName("tavolen_does_not_exist");
  GBL_Config.Menu = 1;
  bool ok = VIDEO_Init();
  // Restored before the first ASSERT, which would return from the test and leave the changed
  // variable to later ones.
  if (saved) setenv("DISPLAY", display.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_TRUE(ok);
  EXPECT_EQ(GBL_Config.Menu, 0);
  int lines = 0;
  // Each comparison adds 0 or 1, so the sum counts the matching lines and a repeated message would
  // fail the check.
  for (const std::string& line : log.lines()) lines += line.find("Setup library tavolen_does_not_exist not found (searched ") != std::string::npos;
  EXPECT_EQ(lines, 1) << log.text();
  EXPECT_TRUE(log.contains("libtavolen_does_not_exist.so, ")) << log.text();
  EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
