// The audio layer (platform/audio): streams and modules mixed to SDL's disk
// driver, volume, device flags, refused calls and bad files.
#include "platform/audio.h"
#include "tests/support/sound_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

constexpr int kRate = 44100;
constexpr long kStereo16FrameBytes = 4;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { UseDiskAudio(output(), 1); }
  void TearDown() override { AUDIO_Free(); }

  std::string output() const { return dir.file("out.raw"); }
  // Starts the output, lets it write `bytes` bytes more, closes the device and
  // returns what was recorded since the start (the size is taken once the output
  // runs, so that a slow test thread cannot count the silence that the paused
  // device writes before it; the first moments of sound may be missed instead).
  std::string RecordBytes(long bytes) {
    EXPECT_TRUE(AUDIO_Start());
    long before = FileSize(output());
    EXPECT_TRUE(WaitForFileSize(output(), before + bytes, 20000));
    EXPECT_TRUE(AUDIO_Free());
    return ReadWholeFile(output()).substr(static_cast<size_t>(before));
  }
  std::vector<int16_t> Record(long bytes) { return Samples16(RecordBytes(bytes)); }
  // As Record, but the whole recording: the silence of the paused device, then
  // everything played from its very first sample.
  std::vector<int16_t> RecordAll(long bytes) {
    RecordBytes(bytes);
    return Samples16(ReadWholeFile(output()));
  }
  // Output level of the test module played looped at `volume`.
  double ModuleLevel(int volume) {
    EXPECT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), AUDIO_SAMPLE_LOOP);
    EXPECT_NE(music, 0u);
    EXPECT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
    EXPECT_TRUE(AUDIO_SetVolume(volume));
    std::vector<int16_t> samples = RecordAll(kRate * kStereo16FrameBytes / 2);
    // A quarter of a second from the first sound (a buffer of silence may come first).
    size_t first = 0, last = 0;
    NonZeroRange(samples, &first, &last);
    return RmsLevel(samples, first & ~size_t{1}, (first & ~size_t{1}) + kRate / 2);
  }

  TempDir dir;
  std::string module = dir.file("test.mod");
};

TEST_F(AudioTest, ModuleProducesSoundAtFullVolumeByDefault) {
  WriteTestModule(module, 64);
  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  EXPECT_EQ(AUDIO_GetVolume(), 255);
  AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP);
  ASSERT_NE(music, 0u);
  ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
  std::vector<int16_t> samples = Record(kRate * kStereo16FrameBytes / 2);
  EXPECT_GT(RmsLevel(samples, 0, samples.size()), 0.05);
}

TEST_F(AudioTest, VolumeScalesTheOutputLinearlyAndZeroIsSilence) {
  WriteTestModule(module, 64);
  double full = ModuleLevel(255);
  double quarter = ModuleLevel(64);
  ASSERT_GT(full, 0.05);
  EXPECT_NEAR(quarter / full, 64.0 / 255.0, 0.01);
  EXPECT_EQ(ModuleLevel(0), 0.0);
}

// A looped module keeps playing past its end; without the loop flag it stops.
TEST_F(AudioTest, ModuleLoopFlagDecidesWhetherItEnds) {
  WriteTestModule(module, 8);  // 160 ms
  for (uint32_t flags : {0u, static_cast<uint32_t>(AUDIO_SAMPLE_LOOP)}) {
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), flags);
    ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
    std::vector<int16_t> samples = RecordAll(kRate * kStereo16FrameBytes);  // 1 s
    size_t first = 0, last = 0;
    NonZeroRange(samples, &first, &last);
    double seconds = static_cast<double>(last - first) / 2 / kRate;
    if (flags == 0) EXPECT_TRUE(seconds > 0.15 && seconds < 0.5) << seconds;
    else EXPECT_GT(RmsLevel(samples, samples.size() - kRate / 2, samples.size()), 0.05);
  }
}

// The position is the order in the low word and the row in the high word: the
// test module's only note is on row 0, so starting at row 4 plays nothing.
TEST_F(AudioTest, ModuleStartsAtTheGivenOrderAndRow) {
  WriteTestModule(module, 64);
  for (uint32_t position : {0x00040000u, 0u}) {
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), 0);
    ASSERT_TRUE(AUDIO_MusicPlay(music, position, AUDIO_KEEP_FLAGS));
    std::vector<int16_t> samples = Record(kRate * kStereo16FrameBytes / 2);
    EXPECT_EQ(RmsLevel(samples, 0, samples.size()) > 0.01, position == 0) << std::hex << position;
  }
}

// Streams of every format are decoded, resampled (22050 Hz mono to 44100 Hz
// stereo) and mixed: the 440 Hz tone keeps its pitch and its level.
struct StreamFormat {
  const char* name;
  int sfFormat;
};

class AudioStreamTest : public AudioTest, public ::testing::WithParamInterface<StreamFormat> {};

TEST_P(AudioStreamTest, StreamPlaysAtItsPitchAndLevel) {
  std::string file = dir.file(std::string("tone.") + GetParam().name);
  ASSERT_TRUE(WriteTestTone(file, GetParam().sfFormat, 22050, 1, 2.0, 440.0));
  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  AUDIO_Handle stream = AUDIO_StreamCreateFile(file.c_str(), 0);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(AUDIO_MusicLoad(file.c_str(), 0) == 0, true) << "a sampled sound is no module";
  ASSERT_TRUE(AUDIO_StreamPlay(stream, false, 0));
  std::vector<int16_t> samples = RecordAll(kRate * kStereo16FrameBytes);  // 1 s
  size_t first = 0, last = 0;
  NonZeroRange(samples, &first, &last);
  // Half a second from 0.2 s after the first sound: 220 periods of the tone.
  size_t begin = first + static_cast<size_t>(0.2 * kRate) * 2, end = begin + kRate;
  ASSERT_LE(end, samples.size());
  EXPECT_NEAR(RisingZeroCrossings(samples, begin, end, 2), 220, 2);
  EXPECT_NEAR(RmsLevel(samples, begin, end), 0.5 / std::sqrt(2.0), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioStreamTest,
                         ::testing::Values(StreamFormat{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           StreamFormat{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                           StreamFormat{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                           StreamFormat{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stream rates from 1000 to 384000 Hz play at their pitch; files outside are refused
// (a 1 Hz file would need 44100 output frames for every decoded one).
TEST_F(AudioTest, StreamRatesAtTheLimitsPlayAndBeyondThemAreRefused) {
  struct Case {
    int rate;
    bool accepted;
  } cases[] = {{1, false}, {999, false}, {1000, true}, {8000, true}, {384000, true}, {384001, false}};
  for (const Case& c : cases) {
    std::string file = dir.file("rate" + std::to_string(c.rate) + ".wav");
    const double hertz = c.rate >= 4400 ? 440.0 : c.rate / 10.0;
    ASSERT_TRUE(WriteTestTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 1, 1.0, hertz)) << c.rate;
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle stream = AUDIO_StreamCreateFile(file.c_str(), 0);
    EXPECT_EQ(stream != 0, c.accepted) << c.rate;
    if (stream == 0) {
      AUDIO_Free();
      continue;
    }
    ASSERT_TRUE(AUDIO_StreamPlay(stream, false, 0));
    std::vector<int16_t> samples = RecordAll(kRate * kStereo16FrameBytes);
    size_t first = 0, last = 0;
    NonZeroRange(samples, &first, &last);
    // Half a second of frames from 0.1 s after the first sound.
    size_t begin = (first & ~size_t{1}) + kRate / 5, end = begin + kRate;
    EXPECT_NEAR(RisingZeroCrossings(samples, begin, end, 2), hertz / 2, 2) << c.rate;
  }
}

TEST_F(AudioTest, StreamWithoutLoopEndsAndWithLoopGoesOn) {
  std::string file = dir.file("short.wav");
  ASSERT_TRUE(WriteTestTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, 0.25, 440.0));
  for (uint32_t flags : {0u, static_cast<uint32_t>(AUDIO_SAMPLE_LOOP)}) {
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    AUDIO_Handle stream = AUDIO_StreamCreateFile(file.c_str(), 0);
    ASSERT_TRUE(AUDIO_StreamPlay(stream, false, flags));
    std::vector<int16_t> samples = RecordAll(kRate * kStereo16FrameBytes);
    size_t first = 0, last = 0;
    NonZeroRange(samples, &first, &last);
    if (flags == 0) EXPECT_NEAR(static_cast<double>(last - first) / 2 / kRate, 0.25, 0.005);
    else EXPECT_GT(RmsLevel(samples, samples.size() - kRate / 2, samples.size()), 0.3);
  }
}

// 8-bit mono output: unsigned bytes centred on 128, one byte per frame.
TEST_F(AudioTest, EightBitMonoFlagsSelectTheOutputFormat) {
  WriteTestModule(module, 64);
  for (int volume : {0, 255}) {
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, 22050, AUDIO_DEVICE_8BITS | AUDIO_DEVICE_MONO | AUDIO_DEVICE_3D));
    AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), AUDIO_SAMPLE_LOOP);
    ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
    ASSERT_TRUE(AUDIO_SetVolume(volume));
    std::string bytes = RecordBytes(22050 / 2);
    int away = 0;
    for (char byte : bytes) away += static_cast<uint8_t>(byte) != 128;
    if (volume == 0) EXPECT_EQ(away, 0);
    else EXPECT_GT(away, static_cast<int>(bytes.size()) / 2);
  }
}

TEST_F(AudioTest, CallsAreRefusedOutsideTheirState) {
  WriteTestModule(module, 64);
  EXPECT_EQ(AUDIO_GetVolume(), -1);
  EXPECT_FALSE(AUDIO_SetVolume(100));
  EXPECT_FALSE(AUDIO_Start());
  EXPECT_EQ(AUDIO_MusicLoad(module.c_str(), 0), 0u);
  EXPECT_FALSE(AUDIO_Free());
  for (uint32_t rate : {0u, 7999u, 192001u, 0xFFFFFFFFu}) EXPECT_FALSE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, rate, 0)) << rate;
  EXPECT_FALSE(AUDIO_Init(999, kRate, 0)) << "no such device";

  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  EXPECT_FALSE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0)) << "already open";
  std::string wave = dir.file("tone.wav");
  ASSERT_TRUE(WriteTestTone(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, 0.1, 440.0));
  AUDIO_Handle stream = AUDIO_StreamCreateFile(wave.c_str(), 0);
  AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), 0);
  ASSERT_NE(stream, 0u);
  ASSERT_NE(music, 0u);
  EXPECT_NE(stream, music);
  EXPECT_FALSE(AUDIO_MusicPlay(0, 0, AUDIO_KEEP_FLAGS));
  EXPECT_FALSE(AUDIO_MusicPlay(stream, 0, AUDIO_KEEP_FLAGS));
  EXPECT_FALSE(AUDIO_StreamPlay(music, false, 0));
  EXPECT_FALSE(AUDIO_StreamPlay(0, false, 0));
  EXPECT_FALSE(AUDIO_SetVolume(-1));
  EXPECT_FALSE(AUDIO_SetVolume(256));
  EXPECT_EQ(AUDIO_GetVolume(), 255);
  EXPECT_TRUE(AUDIO_SetVolume(0));
  EXPECT_EQ(AUDIO_GetVolume(), 0);
  EXPECT_TRUE(AUDIO_Free());
  EXPECT_FALSE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS)) << "freed with the device";
  EXPECT_FALSE(AUDIO_StreamPlay(stream, false, 0));
}

TEST_F(AudioTest, UnknownDriverFailsAndAFollowingInitWorks) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  EXPECT_EQ(AUDIO_GetVolume(), -1);
  UseDiskAudio(output(), 1);
  EXPECT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
}

// Files that are neither a sound nor a module: refused by both loaders, no crash.
TEST_F(AudioTest, BadFilesAreRefused) {
  std::string good = MakeTestModule(64);
  std::mt19937 random(9);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.it", ""},
      {"text.it", "This is not music at all.\n"},
      {"noise.it", noise},
      {"header.mod", good.substr(0, 600)},
      {"riff.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)},
  };
  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  for (const Case& c : cases) {
    std::string path = dir.file(c.name);
    WriteWholeFile(path, c.bytes);
    EXPECT_EQ(AUDIO_StreamCreateFile(path.c_str(), 0), 0u) << c.name;
    EXPECT_EQ(AUDIO_MusicLoad(path.c_str(), 0), 0u) << c.name;
  }
  for (const char* path : {"missing.it", "", "."}) {
    EXPECT_EQ(AUDIO_StreamCreateFile(path, 0), 0u) << path;
    EXPECT_EQ(AUDIO_MusicLoad(path, 0), 0u) << path;
  }
  EXPECT_EQ(AUDIO_StreamCreateFile(nullptr, 0), 0u);
  EXPECT_EQ(AUDIO_MusicLoad(nullptr, 0), 0u);
}

// Damaged modules that libopenmpt still accepts must play without harm.
TEST_F(AudioTest, DamagedModulesPlayOrAreRefusedSafely) {
  std::string good = MakeTestModule(64);
  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  std::mt19937 random(3);
  int loaded = 0;
  for (int i = 0; i < 24; ++i) {
    std::string bytes = good;
    if (i % 2) bytes.resize(1084 + random() % (good.size() - 1084));
    for (int flip = 0; flip < 8; ++flip) bytes[random() % bytes.size()] = static_cast<char>(random());
    std::string path = dir.file("damaged" + std::to_string(i) + ".mod");
    WriteWholeFile(path, bytes);
    AUDIO_Handle music = AUDIO_MusicLoad(path.c_str(), AUDIO_SAMPLE_LOOP);
    if (music != 0 && AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS)) ++loaded;
  }
  EXPECT_GT(loaded, 0);
  Record(kRate * kStereo16FrameBytes / 4);
}

// Damaged sound files of every format: refused, or decoded without harm.
TEST_F(AudioTest, DamagedStreamsPlayOrAreRefusedSafely) {
  const StreamFormat formats[] = {{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                  {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                  {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                  {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
  std::mt19937 random(5);
  for (const StreamFormat& format : formats) {
    std::string good = dir.file(std::string("good.") + format.name);
    ASSERT_TRUE(WriteTestTone(good, format.sfFormat, 22050, 2, 0.5, 440.0));
    std::string bytes = ReadWholeFile(good);
    ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
    for (int i = 0; i < 8; ++i) {
      std::string damaged = bytes;
      if (i % 2) damaged.resize(random() % damaged.size());
      for (int flip = 0; flip < 16 && !damaged.empty(); ++flip)
        damaged[random() % damaged.size()] = static_cast<char>(random());
      std::string path = dir.file("damaged" + std::to_string(i) + "." + format.name);
      WriteWholeFile(path, damaged);
      AUDIO_Handle stream = AUDIO_StreamCreateFile(path.c_str(), AUDIO_SAMPLE_LOOP);
      if (stream != 0) {
        EXPECT_TRUE(AUDIO_StreamPlay(stream, false, AUDIO_SAMPLE_LOOP));
      }
    }
    Record(kRate * kStereo16FrameBytes / 4);
  }
}

// Our output of a module matches openmpt123's rendering of the same file, sample
// for sample (both use libopenmpt's default rendering), in level and length.
TEST_F(AudioTest, ModuleOutputMatchesOpenmpt123Render) {
  WriteTestModule(module, 16);  // 320 ms
  ProgramRun render =
      RunShell("openmpt123 --render --quiet --force --float --samplerate 44100 --channels 2 '" + module + "'");
  ASSERT_EQ(render.exitCode, 0) << render.stdErr;
  SF_INFO info{};
  SNDFILE* file = sf_open((module + ".wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(info.channels, 2);
  std::vector<float> reference(static_cast<size_t>(info.frames) * 2);
  sf_readf_float(file, reference.data(), info.frames);
  sf_close(file);

  ASSERT_TRUE(AUDIO_Init(AUDIO_DEFAULT_DEVICE, kRate, 0));
  AUDIO_Handle music = AUDIO_MusicLoad(module.c_str(), AUDIO_MUSIC_RAMP);
  ASSERT_TRUE(AUDIO_MusicPlay(music, 0, AUDIO_KEEP_FLAGS));
  std::vector<int16_t> ours = RecordAll(kRate * kStereo16FrameBytes);
  size_t first = 0, last = 0;
  NonZeroRange(ours, &first, &last);
  first &= ~size_t{1};  // frame boundary
  ASSERT_GE(ours.size(), first + reference.size());
  double worst = 0;
  for (size_t i = 0; i < reference.size(); ++i)
    worst = std::max(worst, std::fabs(ours[first + i] / 32767.0 - reference[i]));
  EXPECT_LT(worst, 1.5 / 32767.0);
  for (size_t i = first + reference.size(); i < ours.size(); ++i) ASSERT_EQ(ours[i], 0) << "sound after the end";
}

}  // namespace
