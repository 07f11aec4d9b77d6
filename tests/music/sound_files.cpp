// Audio test fixtures.
#include "sound_files.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

// Builds a tiny four-channel module in memory, writes it or a sine tone to disk, points SDL at its
// disk driver, and measures what that driver recorded. A test calls UseDiskAudio before the audio
// device opens, plays a fixture, waits for the output file to grow, then turns its bytes into
// 16-bit values for the level, range and pitch helpers. Those helpers index single interleaved
// values, not frames, so stereo callers count two per frame.
constexpr int kSampleBytes = 32;     // one period of the square wave
constexpr int kPeriodC2 = 428;       // Amiga period of C-2
constexpr int kPatternRows = 64;
constexpr int kChannels = 4;

// High byte first, as module files store words: 428 (0x1AC) becomes 01 AC.
void PutWord(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Sample header 1: a looped kSampleBytes square wave at full volume; 2-31 empty.
void PutSampleHeaders(std::string& out) {
  for (int i = 0; i < 31; ++i) {
    std::string name(22, '\0');
    // Replaces six characters with six, so the name field stays 22 bytes and each header 30.
    if (i == 0) name.replace(0, 6, "square");
    out += name;
    PutWord(out, i == 0 ? kSampleBytes / 2 : 0);  // length in words
    out.push_back(0);                             // finetune
    out.push_back(static_cast<char>(i == 0 ? 64 : 0));
    PutWord(out, 0);                              // loop start
    PutWord(out, i == 0 ? kSampleBytes / 2 : 1);  // loop length (1: no loop)
  }
}

// The sample number is split around the period: sample 1, period 0x1AC, effect F, parameter 1
// gives 01 AC 1F 01.
void PutCell(std::string& out, int sample, int period, int effect, int parameter) {
  out.push_back(static_cast<char>((sample & 0xF0) | ((period >> 8) & 0x0F)));
  out.push_back(static_cast<char>(period & 0xFF));
  out.push_back(static_cast<char>(((sample & 0x0F) << 4) | (effect & 0x0F)));
  out.push_back(static_cast<char>(parameter));
}

// Writes all 64 rows whatever the value of rows; a smaller count only places a break on row rows -
// 1, in channel 1 so that it can't displace the note when rows is 1. At speed 1 a row lasts 20 ms,
// so 8 rows play for 160 ms.
void PutPattern(std::string& out, int rows) {
  for (int row = 0; row < kPatternRows; ++row) {
    for (int channel = 0; channel < kChannels; ++channel) {
      if (row == 0 && channel == 0) PutCell(out, 1, kPeriodC2, 0xF, 1);       // note, speed 1
      else if (row == rows - 1 && channel == 1 && rows < kPatternRows) PutCell(out, 0, 0, 0xD, 0);  // break
      else PutCell(out, 0, 0, 0, 0);
    }
  }
}

}  // namespace

std::string MakeTestModule(int rows) {
  std::string out = "tavolen test module";
  out.resize(20, '\0');
  PutSampleHeaders(out);
  out.push_back(1);                  // song length: one order
  out.push_back(static_cast<char>(127));
  // The table has a fixed size, which puts the tag at byte 1080 and the pattern at 1084.
  out += std::string(128, '\0');     // order table: pattern 0
  out += "M.K.";
  PutPattern(out, rows);
  for (int i = 0; i < kSampleBytes; ++i) out.push_back(static_cast<char>(i < kSampleBytes / 2 ? 100 : -100));
  return out;
}

void WriteTestModule(const std::string& path, int rows) {
  std::ofstream file(path, std::ios::binary);
  file << MakeTestModule(rows);
}

bool WriteTestTone(const std::string& path, int sfFormat, int rate, int channels, double seconds,
                   double hertz) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = sfFormat;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    float value = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = value;
  }
  bool ok = sf_writef_float(file, data.data(), frames) == frames;
  // Closing comes first in the expression so that the file is closed even after a short write.
  return sf_close(file) == 0 && ok;
}

void UseDiskAudio(const std::string& path, int delayMs) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// The size is checked before the deadline, so data already there succeeds even with a zero
// timeout.
bool WaitForFileSize(const std::string& path, long bytes, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (FileSize(path) >= bytes) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// An odd trailing byte is dropped.
std::vector<int16_t> Samples16(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Full scale is 1.0, so a sine peaking at half scale gives about 0.354; an empty range gives 0.
double RmsLevel(const std::vector<int16_t>& samples, size_t begin, size_t end) {
  if (end > samples.size()) end = samples.size();
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// The range is half-open and keeps inner zeros: 0 0 5 0 7 0 gives 2 and 5. Pure silence gives 0
// and 0.
void NonZeroRange(const std::vector<int16_t>& samples, size_t* first, size_t* last) {
  *first = *last = 0;
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0) ++i;
  if (i == samples.size()) return;
  *first = i;
  size_t j = samples.size();
  while (j > i && samples[j - 1] == 0) --j;
  *last = j;
}

// A stride of 2 stays on one stereo channel. The values -3, 0, 4 count once, at the step to 0. The
// stride must be positive for the loop to advance.
int RisingZeroCrossings(const std::vector<int16_t>& samples, size_t begin, size_t end, int stride) {
  int count = 0;
  for (size_t i = begin + stride; i < end && i < samples.size(); i += stride)
    if (samples[i - stride] < 0 && samples[i] >= 0) ++count;
  return count;
}
