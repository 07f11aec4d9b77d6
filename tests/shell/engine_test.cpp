// Engine start and teardown, and the program run headless from start to end.
#include "tests/video/display_fixture.h"
#include "tests/support/process.h"
#include "shell/engine.h"
#include "profile/profiler.h"
#include "render/view3d.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "music/music.h"
#include "runtime/archive.h"
#include "video/ddraw_result.h"
#include "runtime/file.h"
#include "runtime/globals.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "platform/display_test_hooks.h"

#include <cstdlib>
#include <cstring>
#include <string>

using EngineTest = DisplayTest;

// The Profile and Fps settings are expected to come out of the start as GBL_ShowProfile and
// GBL_ShowFps, while sound and archive are switched off so that neither of them can end the start.
TEST_F(EngineTest, InitMakesTheMainViewCurrentAndNamesTheProfilerSections) {
  GBL_Config.Profile = 1;
  GBL_Config.Fps = 1;
  GBL_Config.Sound = 0;
  GBL_Config.TDFEnabled = 0;
  // Blocks that exist before the start are part of this figure, so the comparison after
  // ENGINE_Close shows what the engine itself failed to give back.
  MEM_Statistics before = MEM_GetStatistics();
  ASSERT_TRUE(ENGINE_Init());
  // Stops the test on a null view, because the next line reads through the pointer.
  ASSERT_NE(ENGINE_MainView, nullptr);
  EXPECT_EQ(GBL_Bits, ENGINE_MainView->bits);
  EXPECT_EQ(GBL_Width, 400);
  EXPECT_EQ(GBL_Height, 300);
  EXPECT_NE(ENGINE_View3D, nullptr);
  EXPECT_EQ(GBL3D_MainView, ENGINE_View3D);
  EXPECT_TRUE(GBL_ShowFps);
  EXPECT_TRUE(GBL_ShowProfile);
  // The count is exact, so registering one profiler section more or fewer fails here. The checks
  // on sections 0 and 1 also fix their order.
  EXPECT_EQ(PROFILE_State.count, 16u);
  EXPECT_STREQ(PROFILE_State.sections[0].name, "Flip from Memory");
  EXPECT_EQ(PROFILE_State.sections[0].colour, 0xFF0000u);
  EXPECT_STREQ(PROFILE_State.sections[1].name, "Flip from Video");
  EXPECT_EQ(PROFILE_State.sections[1].colour, 0x0000FFu);
  ENGINE_Close();
  EXPECT_EQ(GBL3D_MainView, nullptr);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  EXPECT_EQ(DD_LiveSurfaceCount(), 0);
  EXPECT_TRUE(log.contains("Closing Profile"));
  // These globals outlive the test, so the flags that the start switched on are put back by hand.
  GBL_ShowFps = false;
  GBL_ShowProfile = false;
}

TEST_F(EngineTest, AFailingDisplayEndsTheStartBeforeTheView) {
  // SetCooperativeLevel is made to report an error. The missing view line in the log then shows
  // that ENGINE_Init stopped at the display, and the box must name the call that failed.
  DD_InjectFailure(DD_Op::SetCooperativeLevel, DDERR_GENERIC, 1);
  EXPECT_FALSE(ENGINE_Init());
  EXPECT_FALSE(log.contains("Initializing a View!"));
  EXPECT_TRUE(BoxContains("SetCooperativeLevel"));
}

TEST_F(EngineTest, OpensTheMusicAndTheArchiveAndClosesThem) {
  ASSERT_TRUE(CopyProductionData(dir.path()));
  // SDL's dummy driver opens without a sound card. The variable belongs to the whole process, so
  // it is removed again once the engine has closed.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  GBL_Config.Sound = 1;
  GBL_Config.SoundQuality = 44100;
  GBL_Config.SoundFlags = 6;
  std::strcpy(GBL_Config.Music, "dunor3.it");
  GBL_Config.TDFEnabled = 1;
  std::strcpy(GBL_Config.TDFFile, "dunor3.tdf");
  ASSERT_TRUE(ENGINE_Init());
  EXPECT_TRUE(MUSIC_On);
  EXPECT_TRUE(CONCAT_IsActive());
  EXPECT_TRUE(log.contains("Module dunor3.it loaded OK!"));
  // A failed EXPECT does not stop the test, so the handle starts as null and is closed only if the
  // open filled it in.
  FileHandle script = nullptr;
  EXPECT_TRUE(FILE_Open(&script, "DUNOR3.TGF", "rt"));  // served by the archive, ignoring case
  if (script) FILE_Close(script);
  ENGINE_Close();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(MUSIC_On);
  EXPECT_FALSE(CONCAT_IsActive());
  // Covers start and close together: one error box from either fails the test.
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(EngineTest, AMissingArchiveEndsTheStart) {
  GBL_Config.Sound = 0;
  GBL_Config.TDFEnabled = 1;
  std::strcpy(GBL_Config.TDFFile, "missing.tdf");
  EXPECT_FALSE(ENGINE_Init());
  EXPECT_TRUE(BoxContains("Could not open file: missing.tdf"));
  // This log line must be absent, which shows that the start ended at the archive instead of
  // reporting the error and going on.
  EXPECT_FALSE(log.contains("Initializing Texture Sloter"));
  // ENGINE_Close is called after a failed start too, so it has to cope with an engine that is only
  // partly set up.
  ENGINE_Close();
}

TEST(IntroRunTest, HeadlessRunShowsFramesAndEndsByItself) {
  TempDir dir;
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nFps=1\nProfile=1\n");
  ASSERT_TRUE(CopyProductionData(dir.path()));
  ProgramRun run = RunProgram("intro", "-logs", dir.path(), "TAVOLEN_DEBUG=1 TAVOLEN_QUIT_AFTER_MS=3500");
  ASSERT_EQ(run.exitCode, 0) << run.stdOut << run.stdErr;
  std::string logText = ReadWholeFile(dir.file("log.txt"));
  // Before the log starts, lines reach only the debugger output.
  EXPECT_NE(run.stdErr.find("No display: setup dialog not available"), std::string::npos) << run.stdErr;
  // Each text has to occur somewhere in the log, in no particular order. The last one is the
  // memory report's count of zero pointers.
  for (const char* line : {"Initializing a View!", "Initializing Profile",
                           "Closing Profile", "Freeing View bits buffer", "Main finished", "[   0 pointers]="})
    EXPECT_NE(logText.find(line), std::string::npos) << line << "\n" << logText;
  EXPECT_EQ(logText.find("ERROR"), std::string::npos) << logText;
}
