// intro with TAVOLEN_START: the timeline and the music begin at that time
// (SDL's disk audio driver records what was played, headless).
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace intro_start {

// One second of mono sound is kRate samples, and the lengths below are counted that way. It has to
// equal the rate intro plays at, or the sample comparison cannot match.
constexpr int kRate = 44100;

// The production's music as the intro plays it by default (mono, 44.1 kHz,
// blocks of 1024 frames, full volume), from `seconds` on, as 16-bit samples.
std::vector<int16_t> MusicFrom(const std::string& path, double seconds, size_t frames) {
  std::string bytes = ReadWholeFile(path);
  openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
  std::vector<int16_t> samples;
  if (!module) return samples;
  // With -1 the module repeats without end, so a request that runs past the end of the music is
  // still filled.
  openmpt_module_set_repeat_count(module, -1);
  if (seconds > 0) openmpt_module_set_position_seconds(module, seconds);
  std::vector<float> block(1024);
  // Whole blocks are appended, so the result may be longer than asked: 88200 frames take 87
  // blocks, which is 89088 samples.
  while (samples.size() < frames) {
    openmpt_module_read_float_mono(module, kRate, block.size(), block.data());
    for (float value : block) {
      // Clamping comes before scaling because a louder value would not fit 16 bits: 1.2 becomes
      // 1.0 and then 32767, while -1.2 ends as -32767.
      value = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
      samples.push_back(static_cast<int16_t>(std::lrint(value * 32767.0f)));
    }
  }
  openmpt_module_destroy(module);
  return samples;
}

// True when `part` appears in `whole`.
bool Contains(const std::vector<int16_t>& whole, const std::vector<int16_t>& part) {
  // Looks for an exact run of samples at every offset, so one differing sample rules an offset
  // out. Adding the sizes instead of subtracting them keeps a part longer than the whole from
  // wrapping around; the loop then ends at once with false.
  for (size_t at = 0; at + part.size() <= whole.size(); ++at)
    if (std::memcmp(&whole[at], part.data(), part.size() * sizeof(int16_t)) == 0) return true;
  return false;
}

// The timeline's time when it was closed ("GUIOv20 closed. Final Time[61.972]"), -1 when missing.
double FinalTime(const std::string& log) {
  size_t at = log.find("Final Time[");
  double seconds = -1;
  // The offset 11 is the length of "Final Time[", so reading starts at the number. If no number
  // follows, the result stays -1.
  if (at != std::string::npos) std::sscanf(log.c_str() + at + 11, "%lf", &seconds);
  return seconds;
}

struct Played {
  std::vector<int16_t> samples;
  std::string errors;
  int status;
};

Played PlayIntro(const std::string& start) {
  TempDir dir;
  Played played;
  if (!CopyProductionData(dir.path())) return played;
  // The disk driver writes the sound as raw samples to out.raw in the run's folder. TAVOLEN_DEBUG
  // sends the log to standard error, where FinalTime later finds the closing time.
  std::string environment = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw TAVOLEN_DEBUG=1 TAVOLEN_QUIT_AFTER_MS=6500";
  if (!start.empty()) environment += " TAVOLEN_START=" + start;
  ProgramRun run = RunProgram("intro", "", dir.path(), environment, 60);
  played.status = run.exitCode;
  played.errors = run.stdErr;
  std::string bytes = ReadWholeFile(dir.file("out.raw"));
  // Each sample is two bytes, so the byte count is halved and an odd last byte would be dropped.
  played.samples.resize(bytes.size() / 2);
  std::memcpy(played.samples.data(), bytes.data(), played.samples.size() * 2);
  return played;
}

TEST(IntroStart, TimelineAndMusicBeginAtTheGivenTime) {
  const std::string music = std::string(TAVOLEN_RUN_DIR) + "/dunor3.it";
  // One second of the music after the point where each run starts it.
  std::vector<int16_t> fromStart = MusicFrom(music, 61.44, 2 * kRate);
  std::vector<int16_t> fromBeginning = MusicFrom(music, 0.0, 2 * kRate);
  // Skips one second, and the resize below keeps a tenth of a second, 4410 samples. The pieces
  // searched for are therefore the music from 62.44 to 62.54 s and from 1.0 to 1.1 s.
  fromStart.erase(fromStart.begin(), fromStart.begin() + kRate);
  fromBeginning.erase(fromBeginning.begin(), fromBeginning.begin() + kRate);
  fromStart.resize(kRate / 10);
  fromBeginning.resize(kRate / 10);

  Played later = PlayIntro("61.44");
  ASSERT_EQ(later.status, 0) << later.errors;
  EXPECT_NE(later.errors.find("Starting the timeline and the music at 61.440 s (TAVOLEN_START)"), std::string::npos);
  double end = FinalTime(later.errors);
  // The run quits after 6.5 s, so a timeline that began at 61.44 must close between 61.44 and
  // 67.94.
  EXPECT_GE(end, 61.44) << later.errors;
  EXPECT_LT(end, 61.44 + 6.5);
  EXPECT_TRUE(Contains(later.samples, fromStart)) << later.samples.size() << " samples recorded";
  // The opening of the music must be absent, which shows that the sound did not start at the
  // beginning and jump later.
  EXPECT_FALSE(Contains(later.samples, fromBeginning));

  // The same run without a start time has to give the reverse result, so the two pieces are proven
  // to tell the runs apart.
  Played plain = PlayIntro("");
  ASSERT_EQ(plain.status, 0) << plain.errors;
  EXPECT_LT(FinalTime(plain.errors), 6.5);
  EXPECT_TRUE(Contains(plain.samples, fromBeginning)) << plain.samples.size() << " samples recorded";
  EXPECT_FALSE(Contains(plain.samples, fromStart));
}

TEST(IntroStart, AValueThatIsNoTimeIsNamedAndIgnored) {
  // One value that is no number, one that is negative and one that is too large.
  for (const char* value : {"abc", "-5", "2000000"}) {
    TempDir dir;
    ASSERT_TRUE(CopyProductionData(dir.path()));
    ProgramRun run = RunProgram("intro", "-nosound", dir.path(),
                                std::string("TAVOLEN_DEBUG=1 TAVOLEN_QUIT_AFTER_MS=3600 TAVOLEN_START=") + value, 60);
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_NE(run.stdErr.find(std::string("intro: TAVOLEN_START=") + value + " is not a time in seconds"),
              std::string::npos)
        << run.stdErr;
    // The bound is the quit time of 3600 ms, so the timeline must have begun at zero; had 2000000
    // been accepted, the final time would be far above it.
    EXPECT_LT(FinalTime(run.stdErr), 3.6) << value;
  }
}

}  // namespace intro_start
