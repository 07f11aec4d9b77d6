// Configuration file: defaults, screen list, save order, round trip.
#include "shell/config.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&GBL_Config, 0x5A, sizeof(GBL_Config));  // nothing may survive from before
    GBL_MMXDetected = true;
  }
  void TearDown() override { GBL_MMXDetected = true; }
  TempDir dir;
};

TEST_F(Config, DefaultsWithoutAFile) {
  ASSERT_TRUE(CFG_Load());
  const TConfig& c = GBL_Config;
  EXPECT_EQ(c.No8bpp, 1);
  EXPECT_EQ(c.FixedScreen, 1);
  EXPECT_EQ(c.FixedScaled, 0);
  EXPECT_EQ(c.FixedWidth, 400);
  EXPECT_EQ(c.FixedHeight, 300);
  EXPECT_EQ(c.DefaultWidth, 400);
  EXPECT_EQ(c.DefaultHeight, 300);
  EXPECT_EQ(c.DefaultBpp, 32);
  EXPECT_EQ(c.DefaultScreenCount, 0);
  EXPECT_EQ(c.Screens[0].width, 0);
  EXPECT_EQ(c.TDFEnabled, 1);
  EXPECT_STREQ(c.TDFFile, "dunor3.tdf");
  EXPECT_STREQ(c.Caption, "(- Dunor-3 Intro -)");
  EXPECT_STREQ(c.ScrollText, "Talorvex presents Dunor-3 Intro");
  EXPECT_STREQ(c.Music, "dunor3.it");
  EXPECT_EQ(c.Menu, 1);
  EXPECT_EQ(c.FullScreen, 0);
  EXPECT_EQ(c.Profile, 0);
  EXPECT_EQ(c.Sound, 1);
  EXPECT_EQ(c.Looped, 0);
  EXPECT_EQ(c.MMX, 1);
  EXPECT_EQ(c.Logs, 0);
  EXPECT_EQ(c.SoundVolume, 255);
  EXPECT_EQ(c.SoundFlags, 6);
  EXPECT_EQ(c.SoundQuality, 44100);
  EXPECT_EQ(c.Priority, 1);
  EXPECT_EQ(c.MaxFps, 70);
  EXPECT_EQ(c.Fps, 0);
  EXPECT_EQ(c.Texel, 16);
  EXPECT_EQ(c.Save, 0);
}

TEST_F(Config, ScreenListEntriesDefaultToTheDefaultMode) {
  WriteWholeFile(dir.file("tavolen.cfg"),
                 "[screen]\nDefaultWidth=640\nDefaultHeight=480\nDefaultBpp=16\n"
                 "DefaultScreenCount=2\nDefaultScreenWidth0=800\n");
  CFG_Load();
  const TConfig& c = GBL_Config;
  EXPECT_EQ(c.Screens[0].width, 800);
  EXPECT_EQ(c.Screens[0].height, 480);
  EXPECT_EQ(c.Screens[0].bpp, 16);
  EXPECT_EQ(c.Screens[1].width, 640);
  EXPECT_EQ(c.Screens[1].height, 480);
  EXPECT_EQ(c.Screens[1].bpp, 16);
  EXPECT_EQ(c.Screens[2].width, 0);
}

TEST_F(Config, ScreenCountAbove63IsHeldToTheListSize) {
  WriteWholeFile(dir.file("tavolen.cfg"), "[screen]\nDefaultScreenCount=1000\n");
  CFG_Load();
  EXPECT_EQ(GBL_Config.Screens[62].width, 400);
  EXPECT_EQ(GBL_Config.Screens[63].width, 0);
}

TEST_F(Config, BooleansAndBppReadAsStored) {
  WriteWholeFile(dir.file("tavolen.cfg"), "[screen]\nDefaultBpp=288\nNo8bpp=5\n[config]\nLogs=-3\nCaption=My \"intro\"\n");
  CFG_Load();
  EXPECT_EQ(GBL_Config.DefaultBpp, 32);
  EXPECT_EQ(GBL_Config.No8bpp, 1);
  EXPECT_EQ(GBL_Config.Logs, 1);
  EXPECT_STREQ(GBL_Config.Caption, "My \"intro\"");
}

TEST_F(Config, NoMmxProcessorForcesMmxOffAndSavesIt) {
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nMMX=1\n");
  GBL_MMXDetected = false;
  CFG_Load();
  EXPECT_EQ(GBL_Config.MMX, 0);
  CFG_Save();
  EXPECT_NE(ReadWholeFile(dir.file("tavolen.cfg")).find("MMX=0\n"), std::string::npos);
}

TEST_F(Config, SaveWritesEveryKeyInOrderWithTheWarningFirst) {
  CFG_Load();
  GBL_Config.Screens[0] = {640, 480, 16};
  GBL_Config.Screens[1] = {0, 0, 0};
  CFG_Save();
  EXPECT_EQ(ReadWholeFile(dir.file("tavolen.cfg")),
            "[00 Touching This File Is Very Dangerous 00]\n"
            "Do it At your own risk!=Make a backup of this file before touch anything\n"
            "[screen]\nNo8bpp=1\nFixedScreen=1\nFixedScaled=0\nFixedWidth=400\nFixedHeight=300\n"
            "DefaultWidth=400\nDefaultHeight=300\nDefaultBpp=32\n"
            "DefaultScreenWidth0=640\nDefaultScreenHeight0=480\nDefaultScreenBpp0=16\nDefaultScreenCount=1\n"
            "[config]\nTDFEnabled=1\nTDFFile=dunor3.tdf\nCaption=(- Dunor-3 Intro -)\n"
            "ScrollText=Talorvex presents Dunor-3 Intro\nMusic=dunor3.it\nMenu=1\nFullScreen=0\nProfile=0\n"
            "Sound=1\nLooped=0\nMMX=1\nLogs=0\nSoundVolume=255\nSoundFlags=6\nSoundQuality=44100\n"
            "Priority=1\nMaxFps=70\nFps=0\nSave=0\n"
            "[pctriangle]\nTexel=16\n");
}

TEST_F(Config, SaveKeepsWhatTheUserAddedAndRoundTrips) {
  WriteWholeFile(dir.file("tavolen.cfg"), "[mine]\nnote=keep me\n[config]\nExtra=1\nSound=1\n");
  CFG_Load();
  GBL_Config.Sound = 0;
  std::strcpy(GBL_Config.Music, "song.xm");
  GBL_Config.Priority = 4;
  CFG_Save();
  std::string file = ReadWholeFile(dir.file("tavolen.cfg"));
  std::memset(&GBL_Config, 0, sizeof(GBL_Config));
  CFG_Load();
  EXPECT_EQ(GBL_Config.Sound, 0);
  EXPECT_STREQ(GBL_Config.Music, "song.xm");
  EXPECT_EQ(GBL_Config.Priority, 4);
  CFG_Save();  // a second save of what was read back changes nothing
  EXPECT_EQ(ReadWholeFile(dir.file("tavolen.cfg")), file);
  EXPECT_EQ(file.rfind("[mine]\nnote=keep me\n[config]\nExtra=1\nSound=0\n", 0), 0u) << file;
}

}  // namespace
