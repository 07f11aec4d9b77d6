// Music playback (music/), on and off, with the F9 key, over the
// audio layer recording to SDL's disk driver.
#include "music/music.h"
#include "platform/audio.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "shell/volume.h"
#include "shell/window_proc.h"
#include "tests/support/sound_files.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Drives the music functions from initialisation through loading and playing to release, and
// judges them by the recorded samples, the captured log lines and error boxes, and the number of
// audio calls made. The fixture gives each test its own folder, recording and generated module.
// Sound stays off until a test calls MUSIC_Init, which has to come before loading for anything to
// be heard. The last test needs no device: it hands module bytes straight to the check for cut
// files.
constexpr int kRate = 44100;
constexpr const char* kErrorCaption = "TalorvexSysWin31";

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDiskAudio(output(), 1);
    WriteTestModule(dir.file("test.mod"), 64);
  }
  // Also runs after tests that have already called MUSIC_Free, so a second call has to be
  // harmless.
  void TearDown() override { MUSIC_Free(); }

  std::string output() const { return dir.file("out.raw"); }
  // Lets the playing music write half a second more and returns that part.
  std::vector<int16_t> Listen() {
    // Remembering the size first leaves out all that was recorded earlier. Half a second is 44100
    // / 2 frames of 4 bytes (two 16-bit channels), which is kRate * 2 = 88200 bytes.
    long before = FileSize(output());
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(WaitForFileSize(output(), before + kRate * 2, 20000));
    return Samples16(ReadWholeFile(output()).substr(static_cast<size_t>(before)));
  }
  void PressF9() {
    WND_Procedure(SYS_WM_KEYDOWN, SYS_VK_F9);
    WND_Procedure(SYS_WM_KEYUP, SYS_VK_F9);
  }

  TempDir dir;
  LogCapture log;
};

TEST_F(MusicTest, SoundOffMakesNoAudioCallAtAll) {
  // MUSIC_Init is not called in this test, so the music is off, and loading still has to report
  // success.
  uint32_t calls = AUDIO_CallCount();
  EXPECT_TRUE(MUSIC_Load("test.mod"));
  MUSIC_Play(0);
  EXPECT_EQ(MUSIC_GetVolume(), 0);
  MUSIC_SetVolume(255);
  PressF9();
  PressF9();
  DEMO_GetVolumen(0.0f);
  EXPECT_EQ(DEMO_StoredVolume, 0u);
  DEMO_VolumenDown(0.5f);
  MUSIC_Free();

  EXPECT_EQ(AUDIO_CallCount(), calls);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(MusicTest, DeviceThatCannotBeOpenedGivesItsBoxAndSilence) {
  // Replaces the disk driver for this process, and must come before MUSIC_Init opens the device.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(MUSIC_Init(kRate, 6));
  EXPECT_FALSE(MUSIC_On);
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_EQ(log.boxes()[0].text, "ERROR - Could not initialize sound device \n");
  EXPECT_EQ(log.boxes()[0].caption, kErrorCaption);
  EXPECT_TRUE(log.contains("[- Initializing MUSIC System -]"));

  uint32_t calls = AUDIO_CallCount();
  // After a failed initialisation loading succeeds without doing anything, unlike a missing file
  // with the device open, which returns false. The production can so run on in silence, with no
  // second box.
  EXPECT_TRUE(MUSIC_Load("test.mod"));
  MUSIC_Play(0);
  PressF9();
  MUSIC_Free();
  EXPECT_EQ(AUDIO_CallCount(), calls);
  EXPECT_EQ(log.boxes().size(), 1u);
}

TEST_F(MusicTest, MissingFileGivesItsBoxAndASilentProduction) {
  ASSERT_TRUE(MUSIC_Init(kRate, 0));
  EXPECT_FALSE(MUSIC_Load("missing.it"));
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_EQ(log.boxes()[0].text, "ERROR - Could not load module missing.it \nmissing.it: No such file or directory\n");
  EXPECT_EQ(log.boxes()[0].caption, kErrorCaption);
  EXPECT_TRUE(log.contains("[- Loading module missing.it -]"));
  EXPECT_FALSE(log.contains("loaded OK"));
  MUSIC_Play(0);
  // The device stays open, so the recording keeps growing: Listen waits for new samples, and these
  // must all be zero.
  for (int16_t sample : Listen()) ASSERT_EQ(sample, 0);
}

TEST_F(MusicTest, ModuleFilePlaysAfterTheStreamAttemptFails) {
  ASSERT_TRUE(MUSIC_Init(kRate, 0));
  EXPECT_TRUE(log.contains("[- Initializing MUSIC System -]"));
  // Counted from after MUSIC_Init, so that the difference holds the calls of MUSIC_Load alone.
  uint32_t calls = AUDIO_CallCount();
  EXPECT_TRUE(MUSIC_Load("test.mod"));
  EXPECT_EQ(AUDIO_CallCount() - calls, 2u) << "stream first, then module";
  EXPECT_TRUE(log.contains("[- Loading module test.mod -]"));
  EXPECT_TRUE(log.contains("- Module test.mod loaded OK!"));
  MUSIC_Play(0);
  std::vector<int16_t> samples = Listen();
  EXPECT_GT(RmsLevel(samples, 0, samples.size()), 0.05);
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(MusicTest, StreamFilePlaysAndTheModuleCallAfterItIsMadeWithHandleZero) {
  ASSERT_TRUE(WriteTestTone(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 0.5, 440.0));
  ASSERT_TRUE(MUSIC_Init(kRate, 4));
  uint32_t calls = AUDIO_CallCount();
  EXPECT_TRUE(MUSIC_Load("tone.wav"));
  EXPECT_EQ(AUDIO_CallCount() - calls, 1u) << "loaded as a stream: no module attempt";
  EXPECT_TRUE(log.contains("- Module tone.wav loaded OK!"));
  calls = AUDIO_CallCount();
  MUSIC_Play(0);
  // MUSIC_Play makes both calls whichever kind was loaded; the one without a handle is refused, as
  // the direct call below confirms.
  EXPECT_EQ(AUDIO_CallCount() - calls, 2u) << "stream play, then the refused module play";
  EXPECT_FALSE(AUDIO_MusicPlay(0, 0, AUDIO_KEEP_FLAGS));
  // The 0.5 s stream loops: it still sounds a second later.
  Listen();
  Listen();
  // The two calls before let about a second pass, so this part lies well beyond the end of the 0.5
  // s file and can only sound if it loops.
  std::vector<int16_t> samples = Listen();
  // A sine of amplitude 0.5 has an RMS level of 0.5 / √2, about 0.354; silent gaps between the
  // loops would pull it down.
  EXPECT_NEAR(RmsLevel(samples, 0, samples.size()), 0.5 / std::sqrt(2.0), 0.03);
}

// A module cut short (libopenmpt would play what is missing as silence, with
// no word) is refused with the place where it ends.
TEST_F(MusicTest, AModuleCutShortIsRefusedWithWhereItEnds) {
  std::string whole = ReadWholeFile(std::string(TAVOLEN_RUN_DIR) + "/dunor3.it");
  ASSERT_GT(whole.size(), 1000u);
  WriteWholeFile("half.it", whole.substr(0, whole.size() / 2));
  ASSERT_TRUE(MUSIC_Init(kRate, 0));
  EXPECT_FALSE(MUSIC_Load("half.it"));
  ASSERT_EQ(log.boxes().size(), 1u);
  // rfind from position 0 can match only at the very start, so this compares the beginning of the
  // text and leaves open what follows the byte number.
  EXPECT_EQ(log.boxes()[0].text.rfind("ERROR - Could not load module half.it \nhalf.it is cut short: the file ends at byte " +
                                          std::to_string(whole.size() / 2),
                                      0),
            0u)
      << log.boxes()[0].text;
}

TEST(ModuleCutShort, FindsEveryCutOfTheProductionsModule) {
  std::string whole = ReadWholeFile(std::string(TAVOLEN_RUN_DIR) + "/dunor3.it");
  auto bytes = [](const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); };
  EXPECT_EQ(AUDIO_ModuleCutShort(bytes(whole), whole.size()), "");
  // The cuts run from early in the file to a single missing byte at its end, the smallest loss
  // that must still be noticed.
  for (size_t cut : {size_t{0xC0}, size_t{0x100}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
    std::string part = whole.substr(0, cut);
    EXPECT_NE(AUDIO_ModuleCutShort(bytes(part), part.size()), "") << "cut at " << cut;
  }
  // An empty answer means that no cut was found, not that the data is a playable module.
  std::string other = "M.K." + std::string(300, 'x');
  EXPECT_EQ(AUDIO_ModuleCutShort(bytes(other), other.size()), "") << "only Impulse Tracker files are looked into";
}

}  // namespace
