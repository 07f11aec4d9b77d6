// libtavolen.so as intro sees it, without a display: its exports and
// dependencies, the caller's sequence through the test host, and unloading.
#include "setup/setup.h"
#include "tests/support/process.h"
#include "tests/support/case_name.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kLibrary = TAVOLEN_BIN_DIR "/libtavolen.so";

// Names of the dynamic symbols the library defines.
std::set<std::string> DefinedSymbols() {
  std::set<std::string> names;
  std::istringstream in(ShellOutput("nm -D --defined-only " + kLibrary));
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find_last_of(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  return names;
}

TEST(SetupLibrary, ExportsExactlyTheTwelveFunctions) {
  const std::set<std::string> expected = {
      "SETUP_AddDriver",     "SETUP_AddResolution", "SETUP_Init",          "SETUP_GetDriver",
      "SETUP_GetResolution", "SETUP_GetFullScreen", "SETUP_GetLooped",     "SETUP_GetSound",
      "SETUP_GetSoundFlags", "SETUP_GetSoundQuality", "SETUP_GetMMX",      "SETUP_GetPriority"};
  EXPECT_EQ(DefinedSymbols(), expected);
}

TEST(SetupLibrary, LinksNothingOfIntroNorSharedFltkOrSdl) {
  const std::string needed = ShellOutput("readelf -d " + kLibrary + " | grep NEEDED");
  ASSERT_FALSE(needed.empty());
  for (const char* lib : {"SDL", "fltk", "libtavolen", "gtk"}) {
    EXPECT_EQ(needed.find(lib), std::string::npos) << lib << " in\n" << needed;
  }
  // No symbol may pin the library in memory after dlclose.
  EXPECT_EQ(ShellOutput("readelf -sW " + kLibrary + " | grep -c UNIQUE"), "0\n");
}

// Headless runs of intro's sequence: SETUP_Init returns false at once after a
// message, and the four switches read back as they were handed in (as bytes).
struct HeadlessCase {
  const char* switches[4];  // windowed, looped, sound, mmx as passed to the host
  const char* after;        // what the getters report afterwards
};

class SetupHeadless : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(SetupHeadless, InitFailsWithMessageAndKeepsTheSwitches) {
  const HeadlessCase& c = GetParam();
  ChildProcess host(BuiltProgram("setup_host"),
                   {"--driver", "Primary Display", "--mode", "640x480x16", "--driver", "Second",
                    "--init", "0", "640", "480", "16", c.switches[0], c.switches[1], c.switches[2],
                    c.switches[3]},
                   HeadlessOptions());
  ASSERT_EQ(host.Wait(20), 3) << host.Out() << host.Err();
  const std::string out = host.Out();
  EXPECT_NE(out.find("Transfering info to DLL. DeviceNumber 2."), std::string::npos) << out;
  EXPECT_NE(out.find("CANCELED Display Mode Selection"), std::string::npos) << out;
  EXPECT_NE(out.find(c.after), std::string::npos) << out;
  EXPECT_NE(out.find("UNLOADED yes"), std::string::npos) << out;
  EXPECT_NE(out.find("ENV scheme=(none)"), std::string::npos) << out;
  EXPECT_NE(host.Err().find("tavolen: no display"), std::string::npos) << host.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SetupHeadless,
    ::testing::Values(HeadlessCase{{"0", "1", "0", "1"}, "AFTER fullscreen=1 looped=1 sound=0 mmx=1"},
                      HeadlessCase{{"1", "0", "1", "0"}, "AFTER fullscreen=0 looped=0 sound=1 mmx=0"},
                      // Only the low byte counts: 256 is off, 0x101 is on.
                      HeadlessCase{{"1", "256", "0x101", "512"},
                                   "AFTER fullscreen=0 looped=0 sound=1 mmx=0"}),
    [](const auto& info) {
      const HeadlessCase& c = info.param;
      return CaseName(std::string("switches ") + c.switches[0] + " " + c.switches[1] + " " + c.switches[2] + " " +
                      c.switches[3]);
    });

TEST(SetupLibrary, UnreachableDisplayIsNoDisplay) {
  setenv("DISPLAY", ":9876", 1);  // nothing listens there
  ChildProcess host(BuiltProgram("setup_host"), {"--driver", "Primary", "--mode", "640x480x16"});
  ASSERT_EQ(host.Wait(20), 3) << host.Out() << host.Err();
  EXPECT_NE(host.Err().find("tavolen: cannot open the display \":9876\""), std::string::npos)
      << host.Err();
}

TEST(SetupLibrary, SdlWindowAfterUnload) {
  ChildProcess host(BuiltProgram("setup_host"), {"--driver", "Primary", "--init", "0", "640", "480", "16", "1", "0",
                                "1", "1", "--sdl"},
                   HeadlessOptions());
  ASSERT_EQ(host.Wait(20), 3) << host.Out() << host.Err();
  EXPECT_NE(host.Out().find("SDL window ok"), std::string::npos) << host.Out() << host.Err();
}

TEST(SetupLibrary, MissingLibraryIsReported) {
  ChildProcess host(BuiltProgram("setup_host"), {"--lib", "/nonexistent/libtavolen.so"}, HeadlessOptions());
  EXPECT_EQ(host.Wait(20), 4);
  EXPECT_NE(host.Out().find("Video Initializing DLL menu"), std::string::npos);
}

// Loading and unloading in one process many times leaves nothing behind.
TEST(SetupLibrary, RepeatedLoadAndUnloadInProcess) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (int round = 0; round < 5; ++round) {
    void* lib = dlopen(kLibrary.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto addDriver = reinterpret_cast<SETUP_AddDriverFn>(dlsym(lib, "SETUP_AddDriver"));
    auto addResolution = reinterpret_cast<SETUP_AddResolutionFn>(dlsym(lib, "SETUP_AddResolution"));
    auto init = reinterpret_cast<SETUP_InitFn>(dlsym(lib, "SETUP_Init"));
    auto getDriver = reinterpret_cast<SETUP_GetDriverFn>(dlsym(lib, "SETUP_GetDriver"));
    ASSERT_TRUE(addDriver && addResolution && init && getDriver);
    EXPECT_EQ(getDriver(), 0);  // fresh state after every load
    addDriver("Primary");
    addResolution(640, 480, 16);
    EXPECT_FALSE(init(0, 640, 480, 16, 1, 0, 1, 1));
    ASSERT_EQ(dlclose(lib), 0);
    EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  }
  EXPECT_EQ(std::getenv("FLTK_SCHEME"), nullptr);
}

}  // namespace
