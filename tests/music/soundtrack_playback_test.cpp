// The production's music through the music system and SDL's disk audio driver:
// the song plays (not silent), and the fade the script places over the last four
// bars ("GetVolumen", then "VolumenDown" with its fraction running to 1) brings
// the output down to silence.
#include "music/music.h"
#include "shell/volume.h"
#include "tests/support/sound_files.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/itwriter/itwriter.h"
#include "tools/soundtrack/song.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr int kRate = 44100;
constexpr long kBytesPerSecond = kRate * 4;  // 16-bit stereo

TEST(SoundtrackPlayback, PlaysAndTheFadeEndsInSilence) {
  TempDir dir;
  LogCapture log;
  {
    ITW_Module song;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(SONG_Build(&song, &error) && ITW_Build(song, &bytes, &error)) << error;
    std::ofstream out(dir.file("dunor3.it"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string output = dir.file("out.raw");
  UseDiskAudio(output, 1);
  ASSERT_TRUE(MUSIC_Init(kRate, 0));
  ASSERT_TRUE(MUSIC_Load("dunor3.it"));
  EXPECT_TRUE(log.contains("Module dunor3.it loaded OK!"));

  // The opening: quiet, but not silent. The device has been writing silence
  // since it started; the music begins within a buffer or two of the play call.
  MUSIC_Play(0);
  const size_t played = static_cast<size_t>(FileSize(output) / 2);
  ASSERT_TRUE(WaitForFileSize(output, static_cast<long>(played * 2) + 3 * kBytesPerSecond, 30000));
  std::vector<int16_t> opening = Samples16(ReadWholeFile(output));
  EXPECT_GT(RmsLevel(opening, played + kRate, played + 3 * kRate * 2), 0.01);

  // Bar 85 (order 21): the script reads the volume and fades it over 7.68 s,
  // here with the fraction following the audio written.
  MUSIC_Play(21);
  DEMO_GetVolumen(0.0f);
  ASSERT_GT(DEMO_StoredVolume, 0u);
  const long start = FileSize(output), fade = static_cast<long>(4 * SONG_BarSeconds * kBytesPerSecond);
  const int steps = 64;
  for (int i = 1; i <= steps; ++i) {
    ASSERT_TRUE(WaitForFileSize(output, start + fade * i / steps, 30000));
    DEMO_VolumenDown(static_cast<float>(i) / steps);
  }
  EXPECT_EQ(MUSIC_GetVolume(), 0);
  const long faded = FileSize(output);
  ASSERT_TRUE(WaitForFileSize(output, faded + kBytesPerSecond, 30000));
  MUSIC_Free();

  std::vector<int16_t> all = Samples16(ReadWholeFile(output));
  size_t a = static_cast<size_t>(start / 2), quarter = static_cast<size_t>(fade / 8);
  double early = RmsLevel(all, a, a + quarter), late = RmsLevel(all, a + 3 * quarter, a + 4 * quarter);
  EXPECT_GT(early, 0.02);
  EXPECT_LT(late, early / 2);  // falling
  // Once the fade is through (and what was already queued has played), silence.
  size_t quiet = static_cast<size_t>(faded / 2) + kRate;  // half a second later
  size_t first = 0, last = 0;
  std::vector<int16_t> tail(all.begin() + static_cast<long>(std::min(quiet, all.size())), all.end());
  ASSERT_GT(tail.size(), static_cast<size_t>(kRate / 2));
  NonZeroRange(tail, &first, &last);
  EXPECT_EQ(first, last) << "sound after the fade";
}

}  // namespace
