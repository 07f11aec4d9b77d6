// The letters scene played by a script through the sequencer on a clock that
// moves 40 ms per presented frame (25 frames per second): the band opens from
// the middle, the rays sweep with the swinging light, the 3D letters spin over
// it. Six frames are kept as one golden picture (tests/golden/scenes/), compared
// exactly; TAVOLEN_UPDATE_GOLDEN=1 writes it instead (look at it before committing).
#include "guio/script.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "platform/clock.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "scenes/lletres_local.h"
#include "tests/scenes/lletres_rig.h"
#include "tests/support/capture.h"
#include "video/view.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr uint32_t kFrameMs = 40;

// Eight seconds of the scene: the band opens with a flash for two seconds,
// then Action1 sets the full band; the letters spin in place, then swing while
// the light pulses. Wobble all along, and the bars over everything.
constexpr char kScript[] =
    "Version 2.0;\n"
    "GUIO_AppendBaseSequence(dunorLLETRES_Scene1,8.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer1,1,0.0,2.0,0,0);\n"
    "GUIO_InsertAction(dunorLLETRES_Action1,2.0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer4,3,0.0,8.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer6,4,2.0,3.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer9,5,5.0,3.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer5,6,5.0,3.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorLLETRES_Layer2,9,0.0,8.0,0,0);\n"
    "GUIO_End 0\n";

// Times (ms of the timeline) of the frames kept.
constexpr int32_t kShots[] = {400, 1000, 1800, 2600, 4200, 6400};
constexpr int kShotCount = sizeof(kShots) / sizeof(kShots[0]);

uint32_t g_ticks = 0;
std::vector<std::vector<uint32_t>> g_frames;
std::vector<int32_t> g_frameTimes;
// For each kept frame: the glow and density buffers, and the light level its Scene1 used.
std::vector<std::vector<uint8_t>> g_glows, g_densities;
std::vector<int32_t> g_levels;
int32_t g_levelBefore = 0;  // the light level when the frame began

uint32_t Ticks() { return g_ticks; }
uint64_t Stamp() { return static_cast<uint64_t>(g_ticks) * 3000; }
uint64_t Counter() { return g_ticks; }
uint64_t Frequency() { return 1000; }
void Sleep(uint32_t ms) { g_ticks += ms; }
const SYS_Clock kClock = {Ticks, Counter, Frequency, Stamp, Sleep};

// Keeps the frame when the timeline has reached the next shot's time, then moves the clock on.
void Present() {
  size_t next = g_frames.size();
  const LLETRES_State& s = *LLETRES_GetState();
  if (next < static_cast<size_t>(kShotCount) && GUIO_GetState().now >= kShots[next]) {
    g_frames.emplace_back(GBL_Bits, GBL_Bits + GBL_Pixels);
    g_frameTimes.push_back(GUIO_GetState().now);
    g_glows.emplace_back(s.glow, s.glow + GBL_Pixels);
    g_densities.emplace_back(s.density, s.density + GBL_Pixels);
    g_levels.push_back(g_levelBefore);
  }
  g_levelBefore = s.lightLevel;
  g_ticks += kFrameMs;
}

void Fatal(const char* message) { ADD_FAILURE() << "script: " << message; }

// Plays the script once on a loaded scene.
void Play() {
  g_ticks = 1000;
  g_frames.clear();
  g_frameTimes.clear();
  g_glows.clear();
  g_densities.clear();
  g_levels.clear();
  g_levelBefore = 0;
  GBL_Quit = false;
  GBL_Config.Priority = -1;
  SYS_SetClock(&kClock);
  static const GUIO_Hooks hooks = {Present, nullptr, nullptr};
  GUIO_SetHooks(&hooks);
  GUIO_SetFatalHandler(Fatal);
  GUIO_Init();
  LLETRES_Register();
  ASSERT_TRUE(GUIO_ParseScript(kScript, static_cast<int>(sizeof(kScript) - 1)));
  GUIO_Run();
  GUIO_Close();
  GUIO_SetHooks(nullptr);
  GUIO_SetFatalHandler(nullptr);
  SYS_SetClock(nullptr);
}

uint8_t Channel(uint32_t p, int shift) { return static_cast<uint8_t>(p >> shift); }

// Rows with any pixel that is not black.
int LitRows(const std::vector<uint32_t>& frame, int* first, int* last) {
  int count = 0;
  *first = kHeight;
  *last = -1;
  for (int y = 0; y < kHeight; ++y) {
    bool lit = false;
    for (int x = 0; x < kWidth && !lit; ++x) lit = (frame[y * kWidth + x] & 0xFFFFFF) != 0;
    if (!lit) continue;
    ++count;
    *first = std::min(*first, y);
    *last = y;
  }
  return count;
}

// The six frames side by side, three to a row, as RGB.
std::vector<uint8_t> Sheet() {
  std::vector<uint8_t> rgb(static_cast<size_t>(3 * kWidth) * 2 * kHeight * 3);
  for (int shot = 0; shot < kShotCount; ++shot)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t p = g_frames[shot][y * kWidth + x];
        size_t at = ((static_cast<size_t>(shot / 3) * kHeight + y) * 3 * kWidth + (shot % 3) * kWidth + x) * 3;
        rgb[at] = Channel(p, 16);
        rgb[at + 1] = Channel(p, 8);
        rgb[at + 2] = Channel(p, 0);
      }
  return rgb;
}

class LetterPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LogCapture log;
    rig = new LetterRig(kWidth, kHeight);
    ASSERT_TRUE(LLETRES_Init());
    Play();
    LLETRES_Close();
  }
  static void TearDownTestSuite() {
    delete rig;
    rig = nullptr;
  }
  void SetUp() override { ASSERT_EQ(g_frames.size(), static_cast<size_t>(kShotCount)); }
  static LetterRig* rig;
};
LetterRig* LetterPlay::rig = nullptr;

// The fraction the sequencer hands an entry starting at 0 with this length.
float Fraction(int32_t now, double length) { return static_cast<float>(now / length); }

TEST_F(LetterPlay, TheBandOpensFromTheMiddle) {
  // While Layer1 runs (0-2 s) the band's rows are half height -+ (half height - 50) f;
  // Layer2, later in the same frame, blackens all but rows start + 3 .. end - 4.
  int previous = 0;
  for (int shot = 0; shot < 3; ++shot) {
    int first = 0, last = 0;
    int rows = LitRows(g_frames[shot], &first, &last);
    int r = static_cast<int>(100.0f * Fraction(g_frameTimes[shot], 2000));
    EXPECT_EQ(first, 150 - r + 3) << shot;
    EXPECT_EQ(last, 150 + r - 4) << shot;
    EXPECT_EQ(rows, last - first + 1) << shot;
    EXPECT_GT(rows, previous) << shot;
    previous = rows;
  }
  // After Action1: rows 53 .. 246.
  int first = 0, last = 0;
  LitRows(g_frames[3], &first, &last);
  EXPECT_EQ(first, 53);
  EXPECT_EQ(last, 246);
}

TEST_F(LetterPlay, TheRaysStartAtTheSwingingLight) {
  // Every ray's first step lands on the light, at x = sin(2 pi f) (half width - 10)
  // + half width, f = t / 8 s, 20 rows above the middle: there the glow is the
  // density plus the ray's start h = min(level + mask / 4, 255) plus a quarter of the density.
  const LLETRES_State& s = *LLETRES_GetState();
  ASSERT_EQ(s.mask, nullptr) << "the scene is closed after the play";
  LogCapture log;
  ASSERT_TRUE(LLETRES_Init()) << "again, on the suite's frame, for its mask";
  const uint8_t* letters = LLETRES_GetState()->mask->bits;
  int previous = -1;
  for (int shot = 3; shot < kShotCount; ++shot) {
    float f = Fraction(g_frameTimes[shot], 8000);
    int cx = static_cast<int>(std::sin(6.283242f * f) * 190.0f + 200.0f), cy = 130;
    int at = cy * kWidth + cx;
    int d = g_densities[shot][at];
    int h = std::min(g_levels[shot] + letters[at] / 4, 255) + (d > 0 ? d / 4 : 0);
    EXPECT_EQ(g_glows[shot][at], std::min(d + h, 255)) << "shot " << shot << " light at " << cx;
    EXPECT_NE(cx, previous);
    previous = cx;
  }
  LLETRES_Close();
}

TEST_F(LetterPlay, TheLettersSpinOverTheRays) {
  // Cyan of the letters (green and blue well above red) shows from 2 s on, not before.
  auto cyan = [](const std::vector<uint32_t>& frame) {
    int count = 0;
    for (uint32_t p : frame) count += Channel(p, 8) > Channel(p, 16) + 60 && Channel(p, 0) > Channel(p, 16) + 60;
    return count;
  };
  EXPECT_LT(cyan(g_frames[0]), 50);
  for (int shot = 3; shot < kShotCount; ++shot) EXPECT_GT(cyan(g_frames[shot]), 600) << shot;
}

TEST_F(LetterPlay, FramesMatchTheGoldenPicture) {
  std::vector<uint8_t> rgb = Sheet();
  std::string golden = std::string(TAVOLEN_SOURCE_DIR) + "/tests/golden/scenes/lletres_play.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3 * kWidth;
  image.height = 2 * kHeight;
  image.format = PNG_FORMAT_RGB;
  if (std::getenv("TAVOLEN_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    ASSERT_TRUE(png_image_write_to_file(&image, golden.c_str(), 0, rgb.data(), 0, nullptr));
    GTEST_SKIP() << "wrote " << golden << ": look at it before committing";
  }
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, golden.c_str())) << "missing " << golden;
  read.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> want(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, want.data(), 0, nullptr));
  ASSERT_EQ(read.width, image.width);
  ASSERT_EQ(read.height, image.height);
  size_t differ = 0;
  for (size_t i = 0; i < rgb.size(); ++i) differ += rgb[i] != want[i];
  EXPECT_EQ(differ, 0u) << "bytes differ from " << golden;
}

}  // namespace
