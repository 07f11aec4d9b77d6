// Configuration file: defaults, screen list, save order, round trip.
#include "shell/config.h"
#include "shell/start.h"
#include "runtime/log.h"
#include "runtime/parallel.h"
#include "video/select.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "setup/setup.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// CFG_Load and CFG_Save take no path; the tests reach them through tavolen.cfg in dir. The
// settings and the MMX flag are globals shared by the whole test program, so they are set again
// before each test.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    // The filler is not zero, so a field that the load forgets cannot pass for one whose default
    // is 0.
    std::memset(&GBL_Config, 0x5A, sizeof(GBL_Config));  // nothing may survive from before
    GBL_MMXDetected = true;
  }
  // One test clears this global flag; it is put back for the tests that run afterwards in the same
  // process.
  void TearDown() override { GBL_MMXDetected = true; }
  TempDir dir;
};

TEST_F(Config, DefaultsWithoutAFile) {
  // A missing file is no failure: the load reports success and every key takes its default.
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
  // A width of zero ends the screen list, so an empty list shows in its first entry.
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
  EXPECT_EQ(c.Threads, 0);
  EXPECT_EQ(c.Fps, 0);
  EXPECT_EQ(c.Texel, 16);
  EXPECT_EQ(c.Save, 0);
}

// The capture program's settings: the defaults, whatever the file says, and the
// file is then read again as usual.
TEST_F(Config, DefaultsOnlyLeaveTheFileUnread) {
  // Every key here differs from its default, so anything taken from the file would show.
  // DefaultScreenCount=1 would also put a width of 640 into the first list entry.
  WriteWholeFile(dir.file("tavolen.cfg"),
                 "[screen]\nDefaultWidth=640\nDefaultScreenCount=1\n[config]\nMusic=other.it\nFps=1\n[pctriangle]\nTexel=4\n");
  CFG_LoadDefaults();
  EXPECT_EQ(GBL_Config.DefaultWidth, 400);
  EXPECT_EQ(GBL_Config.Screens[0].width, 0);
  EXPECT_STREQ(GBL_Config.Music, "dunor3.it");
  EXPECT_STREQ(GBL_Config.TDFFile, "dunor3.tdf");
  EXPECT_EQ(GBL_Config.Texel, 16);
  EXPECT_EQ(GBL_Config.Fps, 0);
  // The same file, still in place, now takes effect, so loading the defaults neither removed nor
  // rewrote it.
  CFG_Load();
  EXPECT_EQ(GBL_Config.DefaultWidth, 640);
  EXPECT_STREQ(GBL_Config.Music, "other.it");
  EXPECT_EQ(GBL_Config.Texel, 4);
}

// The file that `make run` and the launcher start from plays in stereo, as the
// setup dialog starts; the built-in value for a missing key stays (mono, above).
TEST_F(Config, TheShippedFileStartsInStereoAsTheDialogDoes) {
  std::string shipped = ReadWholeFile(TAVOLEN_SOURCE_DIR "/data/tavolen.cfg");
  // An empty file would load without complaint and the checks below would then judge the built-in
  // defaults, so the test stops here instead.
  ASSERT_FALSE(shipped.empty()) << "data/tavolen.cfg missing";
  WriteWholeFile(dir.file("tavolen.cfg"), shipped);
  ASSERT_TRUE(CFG_Load());
  EXPECT_EQ(GBL_Config.SoundFlags, SETUP_START_SOUND_FLAGS);
  // The bit with value 2 selects mono. The built-in 6 is 4 + 2 and has it set; the shipped value
  // must not.
  EXPECT_EQ(GBL_Config.SoundFlags & 2, 0) << "mono";
}

TEST_F(Config, ScreenListEntriesDefaultToTheDefaultMode) {
  // Entry 0 names just its width, so its height and depth come from the default mode: 800x480 at
  // 16 bits. Entry 1 names nothing and becomes 640x480 at 16 bits. Entry 2 lies past the count and
  // ends the list.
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
  // The count is held to 63, which fills entries 0 to 62 with the default mode and leaves entry 63
  // as the zero that ends the list.
  EXPECT_EQ(GBL_Config.Screens[62].width, 400);
  EXPECT_EQ(GBL_Config.Screens[63].width, 0);
}

TEST_F(Config, BooleansAndBppReadAsStored) {
  // The depth keeps its low byte, 288 - 256 = 32. A boolean becomes 1 for any value but zero, so
  // both 5 and -3 read as 1. The quotes in the caption do not enclose the whole text and therefore
  // stay.
  WriteWholeFile(dir.file("tavolen.cfg"), "[screen]\nDefaultBpp=288\nNo8bpp=5\n[config]\nLogs=-3\nCaption=My \"intro\"\n");
  CFG_Load();
  EXPECT_EQ(GBL_Config.DefaultBpp, 32);
  EXPECT_EQ(GBL_Config.No8bpp, 1);
  EXPECT_EQ(GBL_Config.Logs, 1);
  EXPECT_STREQ(GBL_Config.Caption, "My \"intro\"");
}

TEST_F(Config, NoMmxProcessorForcesMmxOffAndSavesIt) {
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nMMX=1\n");
  // Must be cleared before the load, which is where the processor flag overrides the MMX=1 of the
  // file. The save then writes the value held in memory, so the file changes too.
  GBL_MMXDetected = false;
  CFG_Load();
  EXPECT_EQ(GBL_Config.MMX, 0);
  CFG_Save();
  EXPECT_NE(ReadWholeFile(dir.file("tavolen.cfg")).find("MMX=0\n"), std::string::npos);
}

TEST_F(Config, SaveWritesEveryKeyInOrderWithTheWarningFirst) {
  CFG_Load();
  GBL_Config.Screens[0] = {640, 480, 16};
  // The zero entry ends the list. DefaultScreenCount is not set here, yet the file must say 1: the
  // save counts the entries up to this one.
  GBL_Config.Screens[1] = {0, 0, 0};
  CFG_Save();
  // The whole file is compared, so a new key, a lost key or a changed order fails here. The screen
  // entries stand before their count.
  EXPECT_EQ(ReadWholeFile(dir.file("tavolen.cfg")),
            "[00 Touching This File Is Very Dangerous 00]\n"
            "Do it At your own risk!=Make a backup of this file before touch anything\n"
            "[screen]\nNo8bpp=1\nFixedScreen=1\nFixedScaled=0\nFixedWidth=400\nFixedHeight=300\n"
            "DefaultWidth=400\nDefaultHeight=300\nDefaultBpp=32\n"
            "DefaultScreenWidth0=640\nDefaultScreenHeight0=480\nDefaultScreenBpp0=16\nDefaultScreenCount=1\n"
            "[config]\nTDFEnabled=1\nTDFFile=dunor3.tdf\nCaption=(- Dunor-3 Intro -)\n"
            "ScrollText=Talorvex presents Dunor-3 Intro\nMusic=dunor3.it\nMenu=1\nFullScreen=0\nProfile=0\n"
            "Sound=1\nLooped=0\nMMX=1\nLogs=0\nSoundVolume=255\nSoundFlags=6\nSoundQuality=44100\n"
            "Priority=1\nMaxFps=70\nThreads=0\nFps=0\nSave=0\n"
            "[pctriangle]\nTexel=16\n");
}

TEST_F(Config, SaveKeepsWhatTheUserAddedAndRoundTrips) {
  // A section and a key that the program does not know, together with one that it does. The save
  // must replace Sound where it stands and leave the other lines alone.
  WriteWholeFile(dir.file("tavolen.cfg"), "[mine]\nnote=keep me\n[config]\nExtra=1\nSound=1\n");
  CFG_Load();
  GBL_Config.Sound = 0;
  std::strcpy(GBL_Config.Music, "song.xm");
  GBL_Config.Priority = 4;
  CFG_Save();
  std::string file = ReadWholeFile(dir.file("tavolen.cfg"));
  // Wiped so that the values checked after the load can come from nowhere but the file.
  std::memset(&GBL_Config, 0, sizeof(GBL_Config));
  CFG_Load();
  EXPECT_EQ(GBL_Config.Sound, 0);
  EXPECT_STREQ(GBL_Config.Music, "song.xm");
  EXPECT_EQ(GBL_Config.Priority, 4);
  CFG_Save();  // a second save of what was read back changes nothing
  EXPECT_EQ(ReadWholeFile(dir.file("tavolen.cfg")), file);
  // The user's lines must still open the file: what the save adds goes after them, not in front.
  EXPECT_EQ(file.rfind("[mine]\nnote=keep me\n[config]\nExtra=1\nSound=0\n", 0), 0u) << file;
}

// Reads a number field of GBL_Config through a table row.
int32_t Number(const CFG_Key& key) {
  // Row offsets count bytes from the start of the record, hence the cast to a character pointer
  // before adding.
  const char* field = reinterpret_cast<const char*>(&GBL_Config) + key.offset;
  // A byte field must be read as one byte; reading four would take in the padding that follows it.
  if (key.kind == CFG_BYTE) return *reinterpret_cast<const uint8_t*>(field);
  return *reinterpret_cast<const int32_t*>(field);
}
// The counterpart of Number. A byte row keeps the low eight bits of the value, so 1007 is stored
// as 239.
void SetNumber(const CFG_Key& key, int32_t value) {
  char* field = reinterpret_cast<char*>(&GBL_Config) + key.offset;
  if (key.kind == CFG_BYTE) *reinterpret_cast<uint8_t*>(field) = static_cast<uint8_t>(value);
  else *reinterpret_cast<int32_t*>(field) = value;
}
char* TextOf(const CFG_Key& key) { return reinterpret_cast<char*>(&GBL_Config) + key.offset; }
// Leaves out the screen count, which a save derives from the list, so a number put there by a test
// would not come back from the file.
bool IsNumber(const CFG_Key& key) { return key.kind == CFG_BOOL || key.kind == CFG_INT || key.kind == CFG_BYTE; }

TEST_F(Config, TheTableNamesEveryFieldOnceAndItsDefaultIsWhatLoadGives) {
  ASSERT_TRUE(CFG_Load());
  // Adds up the bytes that the rows account for, to be compared with the size of the record at the
  // end.
  size_t covered = 0;
  for (int row = 0; row < CFG_KEY_COUNT; ++row) {
    const CFG_Key& key = CFG_KEYS[row];
    SCOPED_TRACE(key.name ? key.name : "screen list");
    // Comparing each row with those before it covers every pair once; two rows with the same
    // offset would name the same field.
    for (int other = 0; other < row; ++other) EXPECT_NE(CFG_KEYS[other].offset, key.offset);
    if (IsNumber(key) || key.kind == CFG_SCREEN_COUNT) {
      EXPECT_EQ(Number(key), key.defaultNumber);
      covered += key.kind == CFG_BYTE ? 1 : 4;
    } else if (key.kind == CFG_TEXT) {
      EXPECT_STREQ(TextOf(key), key.defaultText);
      // Strictly less, because the terminating zero needs one byte of the capacity.
      EXPECT_LT(std::strlen(key.defaultText), key.capacity);
      covered += key.capacity;
    } else {
      EXPECT_EQ(GBL_Config.Screens[0].width, 0);
      // One row stands for the whole array of screens, so all of its bytes count at once.
      covered += sizeof(GBL_Config.Screens);
    }
  }
  // Every byte of the record but the padding after DefaultBpp belongs to a row.
  EXPECT_EQ(covered + offsetof(TConfig, DefaultScreenCount) - offsetof(TConfig, DefaultBpp) - 1, sizeof(TConfig));
}

TEST_F(Config, EveryNumberKeyRoundTripsThroughTheFile) {
  CFG_Load();
  // One counter runs through all number rows, so that swapped keys show. With the counter at 7, an
  // integer gets 1007 and a boolean gets 7 % 2 = 1.
  int32_t value = 2;
  for (int row = 0; row < CFG_KEY_COUNT; ++row)
    if (IsNumber(CFG_KEYS[row])) SetNumber(CFG_KEYS[row], CFG_KEYS[row].kind == CFG_BOOL ? value++ % 2 : 1000 + value++);
  GBL_Config.Screens[0] = {1024, 768, 24};
  GBL_Config.Screens[1] = {0, 0, 0};
  CFG_Save();
  // Copied before the wipe below. Number reads GBL_Config alone, so the expected values are
  // fetched from this copy by the same offsets.
  TConfig saved = GBL_Config;
  std::memset(&GBL_Config, 0x5A, sizeof(GBL_Config));
  CFG_Load();
  for (int row = 0; row < CFG_KEY_COUNT; ++row) {
    const CFG_Key& key = CFG_KEYS[row];
    if (!IsNumber(key)) continue;
    const char* field = reinterpret_cast<const char*>(&saved) + key.offset;
    int32_t expected = key.kind == CFG_BYTE ? *reinterpret_cast<const uint8_t*>(field) : *reinterpret_cast<const int32_t*>(field);
    EXPECT_EQ(Number(key), expected) << key.name;
  }
  EXPECT_EQ(GBL_Config.DefaultScreenCount, 1);
  EXPECT_EQ(GBL_Config.Screens[0].height, 768);
}

// A text key as it stands in the file, what it reads as, and the line a save
// must write when nothing changed it.
struct KeptCase {
  const char* what;
  // A std::string and not a plain pointer, because one row holds a zero byte at which a C string
  // would end. That row gives its length, 14, for the same reason.
  std::string inFile;
  std::string reads;
  std::string savedLine;
};

TEST_F(Config, TextsAreWrittenBackAsTheyStoodAndReadTheSameEveryRun) {
  const std::string longText(700, 'L');
  // Reading takes off one pair of matching quotes around the text; a lone quote stays. The field
  // holds 511 characters and a zero, so 700 letters are cut in memory, and with a leading blank
  // 510 letters fit. The save still writes the full line, since the text was not changed.
  const KeptCase cases[] = {
      {"blanks inside quotes", "\"  spaced  \"", "  spaced  ", "Caption=\"  spaced  \"\n"},
      {"quotes inside quotes", "\"\"quoted\"\"", "\"quoted\"", "Caption=\"\"quoted\"\"\n"},
      {"single quotes", "'single'", "single", "Caption='single'\n"},
      {"one quote only", "\"open", "\"open", "Caption=\"open\n"},
      {"quotes inside the text", "My \"intro\"", "My \"intro\"", "Caption=My \"intro\"\n"},
      {"longer than the field", longText, std::string(511, 'L'), "Caption=" + longText + "\n"},
      {"longer and quoted", "\" " + longText + "\"", " " + std::string(510, 'L'), "Caption=\" " + longText + "\"\n"},
      // The field ends at a zero byte, which a line cannot hold: the text is written as read.
      {"a zero byte", std::string("\"  spaced \0 x\"", 14), "  spaced ", "Caption=\"  spaced \"\n"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nCaption=" + c.inFile + "\nSave=1\n");
    // One round would not show a slow loss. If ""quoted"" were saved as "quoted", the next run
    // would read it without its quotes.
    for (int run = 0; run < 3; ++run) {
      std::memset(&GBL_Config, 0, sizeof(GBL_Config));
      CFG_Load();
      EXPECT_EQ(std::string(GBL_Config.Caption), c.reads) << "run " << run;
      CFG_Save();
      std::string file = ReadWholeFile(dir.file("tavolen.cfg"));
      EXPECT_NE(file.find("\n" + c.savedLine), std::string::npos) << file;
    }
  }
}

TEST_F(Config, ChangedTextsAreQuotedWhenReadingWouldChangeThem) {
  // Quotes are added where a plain line would read back differently: blanks or a tab at an end, or
  // a pair of quotes around the text. A single quote character is no pair and goes out as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"  spaced  ", "Caption=\"  spaced  \"\n"}, {"\"quoted\"", "Caption=\"\"quoted\"\"\n"},
      {"'single'", "Caption=\"'single'\"\n"},    {"tab\t", "Caption=\"tab\t\"\n"},
      {"plain text", "Caption=plain text\n"},     {"\"", "Caption=\"\n"},
      {"", "Caption=\n"},
  };
  // The first change thus replaces a text that was longer than the field; each later one replaces
  // the line written by the round before.
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nCaption=" + std::string(600, 'x') + "\n");
  for (const auto& [value, line] : cases) {
    CFG_Load();
    std::strcpy(GBL_Config.Caption, value);
    CFG_Save();
    std::string expected = "\n";
    expected += line;
    EXPECT_NE(ReadWholeFile(dir.file("tavolen.cfg")).find(expected), std::string::npos) << value;
    std::memset(&GBL_Config, 0, sizeof(GBL_Config));
    CFG_Load();
    EXPECT_STREQ(GBL_Config.Caption, value);
  }
}

TEST_F(Config, AFailedSaveKeepsTheFileRemovesItsCopyAndSaysWhy) {
  const std::string before = "[config]\nSound=1\nCaption=mine\n";
  WriteWholeFile(dir.file("tavolen.cfg"), before);
  CFG_Load();
  GBL_Config.Sound = 0;
  // The new copy lands on a device that is always full.
  std::filesystem::create_symlink("/dev/full", dir.file("tavolen.cfg.new"));
  // Starts after the load, so it holds what the save reports and nothing earlier.
  LogCapture log;
  // The save writes to tavolen.cfg.new first, so a full device stops it before the real file is
  // touched.
  CFG_Save();
  EXPECT_EQ(ReadWholeFile(dir.file("tavolen.cfg")), before);
  // This asks about the link itself, while the next check follows a link to its target.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("tavolen.cfg.new")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("tavolen.cfg.new")));
  EXPECT_TRUE(log.contains("Could not save the configuration .\\tavolen.cfg")) << log.text();
  EXPECT_TRUE(log.contains("No space left on device")) << log.text();
  EXPECT_TRUE(log.boxes().empty());
  log.clear();
  // With the link gone the new copy is an ordinary file. Sound is still 0 in memory after the
  // failure, so this save delivers the change that the first could not.
  CFG_Save();  // the next save goes through
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_NE(ReadWholeFile(dir.file("tavolen.cfg")).find("Sound=0\n"), std::string::npos);
}

// Threads=0 leaves small frames on the drawing thread (waking workers costs
// more than their share of a 400x300 frame) and gives large ones every core;
// a count that is set is used as it stands.
struct ThreadsCase {
  int32_t setting;
  uint32_t width, height;
  int32_t expected;  // -1: one per core
};

TEST(DrawingThreads, FollowTheSettingOrTheFrameSize) {
  // Asked at run time, because the expected counts depend on the machine that runs the test.
  const int32_t cores = PARALLEL_Cores();
  // 1280x720 is 921600 pixels, three times 640x480, and gets three threads or as many as there are
  // cores if fewer. An empty frame still gets one, and a setting of 500 is held to the maximum.
  for (const ThreadsCase& c : {ThreadsCase{0, 400, 300, 1}, ThreadsCase{0, 640, 480, 1},
                               ThreadsCase{0, 1280, 720, std::min(3, cores)}, ThreadsCase{0, 3840, 2160, -1},
                               ThreadsCase{0, 0, 0, 1}, ThreadsCase{1, 3840, 2160, 1}, ThreadsCase{3, 400, 300, 3},
                               ThreadsCase{500, 400, 300, PARALLEL_MAX_THREADS}}) {
    EXPECT_EQ(SHELL_DrawingThreads(c.setting, c.width, c.height), c.expected < 0 ? cores : c.expected)
        << "Threads=" << c.setting << " at " << c.width << "x" << c.height;
  }
}

TEST(DrawingThreads, ThePreparedRunDrawsOnThem) {
  TConfig saved = GBL_Config;
  uint32_t width = VIDEO_FrameWidth, height = VIDEO_FrameHeight;
  GBL_Config.Threads = 0;
  // With Threads at 0 the frame size decides, so both are set before the run is prepared: 400x300
  // gives one thread.
  VIDEO_FrameWidth = 400, VIDEO_FrameHeight = 300;
  ASSERT_TRUE(SHELL_PrepareRun(false));
  EXPECT_EQ(PARALLEL_Threads(), 1);
  GBL_Config.Threads = 2;
  ASSERT_TRUE(SHELL_PrepareRun(false));
  EXPECT_EQ(PARALLEL_Threads(), 2);
  // The thread count is global as well, and the second preparation left it at 2.
  PARALLEL_SetThreads(1);
  LOG_End();
  GBL_Config = saved;
  VIDEO_FrameWidth = width, VIDEO_FrameHeight = height;
}

}  // namespace
