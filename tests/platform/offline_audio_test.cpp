// The audio layer's offline output (the capture's): the mixer pulled by
// AUDIO_Render gives the module as libopenmpt renders it in blocks of 1024
// frames, whatever sizes the samples are asked for in; silence before the
// start; the volume; starting at a time.
#include "platform/audio.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <vector>

namespace offline_audio {

constexpr int kRate = 44100;
constexpr size_t kBlock = 1024;
const std::string kProductionMusic = std::string(TAVOLEN_RUN_DIR) + "/dunor3.it";

// libopenmpt's own rendering of a file, stereo, in blocks of 1024 frames from
// `seconds` on, looped, with default ramping; `frames` frames.
std::vector<float> Reference(const std::string& path, size_t frames, double seconds = 0.0) {
  std::string bytes = ReadWholeFile(path);
  openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
  if (!module) return {};
  openmpt_module_set_repeat_count(module, -1);
  if (seconds > 0) openmpt_module_set_position_seconds(module, seconds);
  std::vector<float> samples((frames / kBlock + 1) * kBlock * 2);
  for (size_t at = 0; at < samples.size(); at += kBlock * 2)
    openmpt_module_read_interleaved_float_stereo(module, kRate, kBlock, &samples[at]);
  openmpt_module_destroy(module);
  return samples;
}

int16_t At(float sample, int volume) {
  float value = sample * (static_cast<float>(volume) / 255.0f);
  value = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
  return static_cast<int16_t>(std::lrint(value * 32767.0f));
}

class OfflineAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    AUDIO_SetOffline(true);
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  }
  void TearDown() override {
    AUDIO_Free();
    AUDIO_SetOffline(false);
  }
  // `frames` stereo frames pulled in pieces of the sizes given, round and round.
  std::vector<int16_t> Pull(size_t frames, const std::vector<size_t>& pieces) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t at = 0, i = 0; at < frames; ++i) {
      size_t piece = std::min(pieces[i % pieces.size()], frames - at);
      EXPECT_TRUE(AUDIO_Render(&samples[at * 2], piece));
      at += piece;
    }
    return samples;
  }
};

TEST_F(OfflineAudio, FormatIsTheOutputsAndNothingPlaysBeforeTheStart) {
  uint32_t rate = 0;
  int channels = 0, bits = 0;
  ASSERT_TRUE(AUDIO_GetFormat(&rate, &channels, &bits));
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 16);
  AUDIO_Handle music = AUDIO_MusicLoad(kProductionMusic.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
  ASSERT_NE(music, 0u);
  ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
  std::vector<int16_t> before = Pull(kRate, {4410});
  for (int16_t sample : before) ASSERT_EQ(sample, 0);
  ASSERT_TRUE(AUDIO_Start());
  std::vector<int16_t> after = Pull(kRate, {4410});
  double level = 0;
  for (int16_t sample : after) level += std::abs(sample);
  EXPECT_GT(level / after.size(), 100.0);
}

// The production's music, which libopenmpt renders slightly differently for
// different request sizes after half a minute: pulled per frame at 60 fps,
// sample by sample, or in odd pieces, it is the same as in whole blocks.
TEST_F(OfflineAudio, ModuleIsTheSameWhateverSizesItIsAskedForIn) {
  const size_t frames = 34 * size_t{kRate};
  std::vector<float> reference = Reference(kProductionMusic, frames);
  ASSERT_FALSE(reference.empty());
  std::vector<std::vector<size_t>> patterns = {{735}, {8820, 1, 3}, {4096, 100, 7, 2000}};
  for (const auto& pattern : patterns) {
    AUDIO_Free();
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle music = AUDIO_MusicLoad(kProductionMusic.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
    ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
    ASSERT_TRUE(AUDIO_Start());
    std::vector<int16_t> samples = Pull(frames, pattern);
    size_t differing = 0;
    for (size_t i = 0; i < samples.size(); ++i) differing += samples[i] != At(reference[i], 255);
    EXPECT_EQ(differing, 0u) << "pieces of " << pattern[0];
  }
}

TEST_F(OfflineAudio, VolumeChangesApplyFromTheNextSampleAsked) {
  AUDIO_Handle music = AUDIO_MusicLoad(kProductionMusic.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
  ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
  ASSERT_TRUE(AUDIO_Start());
  std::vector<float> reference = Reference(kProductionMusic, 3 * 8820);
  std::vector<int16_t> full = Pull(8820, {8820});
  ASSERT_TRUE(AUDIO_SetVolume(100));
  std::vector<int16_t> quieter = Pull(8820, {735});
  ASSERT_TRUE(AUDIO_SetVolume(0));
  std::vector<int16_t> silent = Pull(8820, {8820});
  for (size_t i = 0; i < full.size(); ++i) {
    ASSERT_EQ(full[i], At(reference[i], 255)) << i;
    ASSERT_EQ(quieter[i], At(reference[8820 * 2 + i], 100)) << i;
    ASSERT_EQ(silent[i], 0) << i;
  }
}

// Placed before it plays (MUSIC_PlayFrom does so): not one sample from the
// beginning, the first is the one at that time.
TEST_F(OfflineAudio, AModulePlaysFromTheTimeItWasMovedTo) {
  AUDIO_Handle music = AUDIO_MusicLoad(kProductionMusic.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
  ASSERT_TRUE(AUDIO_ChannelSeek(music, 61.44));
  ASSERT_TRUE(AUDIO_MusicPlay(music, AUDIO_KEEP_POSITION, AUDIO_KEEP_FLAGS));
  ASSERT_TRUE(AUDIO_Start());
  std::vector<int16_t> samples = Pull(kRate, {735});
  std::vector<float> reference = Reference(kProductionMusic, kRate, 61.44);
  std::vector<float> beginning = Reference(kProductionMusic, kRate);
  size_t differing = 0, fromBeginning = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    differing += samples[i] != At(reference[i], 255);
    fromBeginning += samples[i] != At(beginning[i], 255);
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(fromBeginning, samples.size() / 2);
  EXPECT_FALSE(AUDIO_ChannelSeek(music, -1.0));
  EXPECT_FALSE(AUDIO_ChannelSeek(music + 1000, 1.0));
}

TEST(OfflineAudioState, RenderNeedsAnOpenOfflineOutput) {
  int16_t samples[64] = {};
  EXPECT_FALSE(AUDIO_Render(samples, 32));  // nothing open
  uint32_t rate;
  int channels, bits;
  EXPECT_FALSE(AUDIO_GetFormat(&rate, &channels, &bits));
  AUDIO_SetOffline(true);
  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, 22050, AUDIO_DEVICE_8BITS | AUDIO_DEVICE_MONO));
  ASSERT_TRUE(AUDIO_GetFormat(&rate, &channels, &bits));
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 8);
  uint8_t bytes[32];
  ASSERT_TRUE(AUDIO_Render(bytes, 32));
  for (uint8_t byte : bytes) EXPECT_EQ(byte, 128);  // 8-bit silence
  EXPECT_TRUE(AUDIO_Free());
  EXPECT_FALSE(AUDIO_Render(bytes, 32));
  AUDIO_SetOffline(false);
}

}  // namespace offline_audio

namespace offline_audio {

// libopenmpt's rendering from the start of a row (order, row), as Reference.
std::vector<float> FromOrderRow(const std::string& path, size_t frames, int32_t order, int32_t row) {
  std::string bytes = ReadWholeFile(path);
  openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
  if (!module) return {};
  openmpt_module_set_repeat_count(module, -1);
  openmpt_module_set_position_order_row(module, order, row);
  std::vector<float> samples((frames / kBlock + 1) * kBlock * 2);
  for (size_t at = 0; at < samples.size(); at += kBlock * 2)
    openmpt_module_read_interleaved_float_stereo(module, kRate, kBlock, &samples[at]);
  openmpt_module_destroy(module);
  return samples;
}

// The edit mode's jumps: the module moves to the very sample of the time,
// whether the time lies inside a row or on a row's start, and says where it is.
TEST_F(OfflineAudio, AnExactSeekStartsOnTheSampleOfTheTime) {
  AUDIO_Handle music = AUDIO_MusicLoad(kProductionMusic.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
  ASSERT_NE(music, 0u);
  // libopenmpt moves to a row's start near the time (the one that holds it or
  // the one before); the module plays on from there to the time's sample.
  std::vector<float> fromRow = FromOrderRow(kProductionMusic, 2 * kRate, 8, 0);
  std::vector<float> fromRowBefore = FromOrderRow(kProductionMusic, 3 * kRate, 7, 63);
  constexpr size_t kRow = 5292;  // 0.12 s
  struct Case {
    double seconds;
    size_t offset;  // samples after 61.44 s
  };
  for (Case c : {Case{61.5, 2646}, Case{61.44, 0}, Case{61.47, 1323}, Case{61.53, 3969}, Case{61.52, 3528}, Case{61.55, 4851}}) {
    ASSERT_TRUE(AUDIO_ChannelSeekExact(music, c.seconds));
    double position = 0.0;
    int32_t order = -1, row = -1;
    ASSERT_TRUE(AUDIO_ChannelPosition(music, &position, &order, &row));
    EXPECT_NEAR(position, c.seconds, 0.5 / kRate) << c.seconds;
    EXPECT_EQ(order, 8) << c.seconds;  // bar 33: pattern 8 of 64 rows, 0.12 s a row
    EXPECT_EQ(row, 0) << c.seconds;
    ASSERT_TRUE(AUDIO_MusicPlay(music, AUDIO_KEEP_POSITION, AUDIO_KEEP_FLAGS));
    ASSERT_TRUE(AUDIO_Start());
    std::vector<int16_t> samples = Pull(kRate / 2, {735});
    size_t differing = 0, differingBefore = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      differing += std::abs(samples[i] - At(fromRow[c.offset * 2 + i], 255)) > 1;
      differingBefore += std::abs(samples[i] - At(fromRowBefore[(kRow + c.offset) * 2 + i], 255)) > 1;
    }
    EXPECT_EQ(std::min(differing, differingBefore), 0u) << c.seconds;
    ASSERT_TRUE(AUDIO_ChannelPosition(music, &position, &order, &row));
    EXPECT_NEAR(position, c.seconds + 0.5, 0.5 / kRate) << "half a second later";
    ASSERT_TRUE(AUDIO_ChannelPause(music));
    std::vector<int16_t> paused = Pull(4410, {4410});
    for (int16_t sample : paused) ASSERT_EQ(sample, 0) << "a paused module is silent";
    ASSERT_TRUE(AUDIO_ChannelPosition(music, &position, &order, &row));
    EXPECT_NEAR(position, c.seconds + 0.5, 0.5 / kRate) << "and stays where it stopped";
  }
  EXPECT_FALSE(AUDIO_ChannelSeekExact(music, -1.0));
  EXPECT_FALSE(AUDIO_ChannelPosition(music + 1000, nullptr, nullptr, nullptr));
}

}  // namespace offline_audio
