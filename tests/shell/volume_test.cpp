// The production's volume functions and the F9 key (shell/volume, shell/window_proc)
// on the music, over the audio layer recording to SDL's disk driver.
#include "music/music.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "shell/volume.h"
#include "shell/window_proc.h"
#include "tests/support/capture.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

constexpr int kRate = 44100;

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDiskAudio(dir.file("out.raw"), 1);
    WriteTestModule(dir.file("test.mod"), 64);
  }
  void TearDown() override { MUSIC_Free(); }

  void PressF9() {
    WND_Procedure(SYS_WM_KEYDOWN, SYS_VK_F9);
    WND_Procedure(SYS_WM_KEYUP, SYS_VK_F9);
  }

  TempDir dir;
  LogCapture log;
};

TEST_F(MusicTest, F9MutesAndRestores) {
  ASSERT_TRUE(MUSIC_Init(kRate, 6));
  ASSERT_TRUE(MUSIC_Load("test.mod"));
  MUSIC_Play(0);
  EXPECT_EQ(MUSIC_GetVolume(), 255);
  PressF9();
  EXPECT_EQ(MUSIC_GetVolume(), 0);
  PressF9();
  EXPECT_EQ(MUSIC_GetVolume(), 255);
  MUSIC_SetVolume(100);
  PressF9();
  EXPECT_EQ(MUSIC_GetVolume(), 0);
}

TEST_F(MusicTest, VolumenDownFadesFromTheStoredVolumeInDoublePrecision) {
  ASSERT_TRUE(MUSIC_Init(kRate, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int stored;
    float fraction;
    int expected;
  } cases[] = {
      {255, 0.5f, 127},        {200, 0.5f, 100}, {255, 0.0f, 255}, {255, 1.0f, 0},
      {100, 0.25f, 75},        {255, 0.1f, 229},
      {255, 1.0f / 3.0f, 169},  // 169.9999975 in double; single precision would round to 170
      {255, 2.0f, 255},        {255, -1.0f, 255}, {255, nan, 255}, {255, 1e30f, 255},  // refused
  };
  for (const Case& c : cases) {
    MUSIC_SetVolume(c.stored);
    DEMO_GetVolumen(0.75f);
    EXPECT_EQ(DEMO_StoredVolume, static_cast<uint32_t>(c.stored));
    DEMO_VolumenDown(c.fraction);
    EXPECT_EQ(MUSIC_GetVolume(), c.expected) << c.stored << " " << c.fraction;
  }
}

// F9 on the main thread while the demo thread plays and fades: the volume stays
// consistent (run under ThreadSanitizer to check for data races).
TEST_F(MusicTest, F9FromTheMainThreadWhileTheDemoThreadFades) {
  static std::atomic<bool> playing, done;
  playing = done = false;
  SYS_Thread* demo = SYS_StartThread(
      [](void*) {
        MUSIC_Init(kRate, 0);
        MUSIC_Load("test.mod");
        MUSIC_Play(0);
        playing = true;
        for (int i = 0; i < 400; ++i) {
          DEMO_GetVolumen(0.0f);
          DEMO_VolumenDown(static_cast<float>(i % 10) / 10.0f);
        }
        done = true;
      },
      nullptr);
  ASSERT_NE(demo, nullptr);
  while (!playing) std::this_thread::yield();
  while (!done) {
    PressF9();
    int volume = MUSIC_GetVolume();
    EXPECT_TRUE(volume >= 0 && volume <= 255) << volume;
  }
  SYS_JoinThread(demo);
  MUSIC_Free();
  PressF9();
  EXPECT_EQ(MUSIC_GetVolume(), 0);
}

}  // namespace
