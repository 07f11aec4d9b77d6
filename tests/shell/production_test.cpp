// The production main: progress screens in their sequence, the public
// functions in the production's order, teardown, and a failed start that
// leaves nothing allocated.
#include "tests/video/display_fixture.h"
#include "tests/support/process.h"
#include "tests/support/public_names.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "runtime/globals.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "shell/production.h"
#include "shell/scene_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> shownPositions;
void RecordPosition(int32_t position) { shownPositions.push_back(position); }

// A clock whose sleeps take no time, so that the 2-second measurement and the
// pauses of the progress screens do not slow the test.
uint32_t fakeTicks = 0;
uint32_t FakeTicks() { return fakeTicks; }
void FakeSleep(uint32_t ms) { fakeTicks += ms; }

class ProductionTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    clock = SYS_RealClock();
    clock.tickCount = FakeTicks;
    clock.sleep = FakeSleep;
    SYS_SetClock(&clock);
    GBL_Config.Sound = 0;
    GBL_Config.TDFEnabled = 1;
    GBL_Config.Priority = -1;
    std::strcpy(GBL_Config.TDFFile, "dunor3.tdf");
    shownPositions.clear();
    DEMO_ProgressObserver = RecordPosition;
  }
  void TearDown() override {
    DEMO_ProgressObserver = nullptr;
    GBL_Quit = false;
    DisplayTest::TearDown();
  }
  SYS_Clock clock{};
};

}  // namespace

TEST_F(ProductionTest, ProgressScreensInTheirSequenceAndEverythingFreed) {
  ASSERT_TRUE(CopyProductionData(dir.path()));
  MEM_Statistics before = MEM_GetStatistics();
  GBL_Quit = true;  // the timeline ends before its first frame
  DEMO_Main(0, nullptr);
  EXPECT_EQ(shownPositions, (std::vector<int32_t>{0, 1, 2, 3, 4, 3, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  EXPECT_TRUE(log.boxes().empty()) << log.boxes().front().text;
  // Teardown: sequencer, scenes in their closing order, then the engine.
  std::string text = log.text();
  size_t at = 0;
  for (const char* line : {"GUIOv20 closed", "Closing LLETRES FINAL", "Closing Dunor Scroll", "Closing LLETRES PHYSICS",
                           "Freeing Texture Sloter", "Closing Profile",
                           "Freeing CONCAT!", "Freeing View3D", "Freeing View bits buffer"}) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
}

TEST_F(ProductionTest, PublicFunctionsInTheProductionsOrder) {
  const char* const expected[] = {
      "NOTHING", "dunorLLETRES_Scene1", "dunorLLETRES_Action1", "dunorLLETRES_Layer1", "dunorLLETRES_Layer2",
      "dunorLLETRES_Layer3", "dunorLLETRES_Layer4", "dunorLLETRES_Layer5", "dunorLLETRES_Layer6",
      "dunorLLETRES_Layer7", "dunorLLETRES_Layer9", "dunorSCROLL_Scene1", "dunorPHYSICS_MakeScene",
      "dunorPHYSICS_ON_OFF", "dunorPHYSICS_ROTATE", "dunorPHYSICS_PosUpD", "dunorPHYSICS_PosDownD",
      "dunorPHYSICS_PosSetD", "dunorPHYSICS_PosUpU", "dunorPHYSICS_PosDownU", "dunorPHYSICS_PosSetU",
      "dunorPHYSICS_PosUpN", "dunorPHYSICS_PosDownN", "dunorPHYSICS_PosSetN", "dunorPHYSICS_PosUpO",
      "dunorPHYSICS_PosDownO", "dunorPHYSICS_PosSetO", "dunorPHYSICS_PosUpR", "dunorPHYSICS_PosDownR",
      "dunorPHYSICS_PosSetR", "dunorFINAL_Scene", "dunorFINAL_Cubs", "dunorNothing", "dunorFadeABlanco",
      "dunorFadeDeBlanco", "dunorFadeANegro", "dunorFadeDeNegro", "dunorXor", "dunorXorPar", "dunorXorImPar",
      "dunorBEZIER_Scene1", "GetVolumen", "VolumenDown"};
  GUIO_Init();
  DEMO_RegisterPublicFunctions();
  std::vector<std::string> names = RegisteredPublicNames();
  GUIO_Close();
  EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(ProductionTest, AFailedSceneStartReleasesEverything) {
  // An archive with the script alone: the font is missing, the scroll text fails.
  WriteWholeFile("dunor3.tgf", "Version 2.0;\nGUIO_End 0\n");
  ASSERT_EQ(RunProgram("concat", "pack dunor3.tdf dunor3.tgf").exitCode, 0);
  MEM_Statistics before = MEM_GetStatistics();
  DEMO_Main(0, nullptr);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  EXPECT_TRUE(BoxContains("font"));
  EXPECT_TRUE(shownPositions.empty());
  EXPECT_TRUE(log.contains("Freeing View bits buffer"));
}

TEST_F(ProductionTest, AMissingScriptSkipsToTheTeardown) {
  ASSERT_TRUE(CopyProductionData(dir.path()));
  // Every file of the archive on the disk, except the script.
  ASSERT_TRUE(ExtractProductionData(dir.path()));
  ASSERT_TRUE(std::filesystem::remove(dir.file("dunor3.tgf")));
  GBL_Config.TDFEnabled = 0;  // from the disk, where there is no script
  MEM_Statistics before = MEM_GetStatistics();
  DEMO_Main(0, nullptr);
  EXPECT_TRUE(BoxContains("dunor3.tgf"));
  EXPECT_TRUE(log.contains("Closing Dunor Scroll"));
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}
