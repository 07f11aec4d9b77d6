// Audio test fixtures.
#include "tests/support/sound_files.h"
#include "tools/modwriter/modwriter.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

constexpr int kPeriodC2 = 428;  // Amiga period of C-2
constexpr int kPatternRows = 64;

}  // namespace

std::string MakeTestModule(int rows) {
  // The set-speed effect shares the cell of the note, so the timing holds from row 0 on.
  std::vector<MODW_Cell> cells = {{0, 0, kPeriodC2, 0xF, 1}};  // note, speed 1
  // The break sits on the last wanted row, which still plays: for 16 rows it goes into row 15. It
  // is put in the second channel, so with one row it does not collide with the note in row 0.
  if (rows < kPatternRows) cells.push_back({rows - 1, 1, 0, 0xD, 0});  // pattern break
  return MODW_Build("tavolen test module", cells);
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
  // A fraction of a frame is cut off: 0.5 s at 11025 Hz gives 5512 frames.
  const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
  std::vector<float> data(static_cast<size_t>(frames * channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    // The phase comes from the frame number and not from a running sum, so rounding errors do not
    // build up over a long tone.
    float value = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i * channels + c)] = value;
  }
  bool ok = sf_writef_float(file, data.data(), frames) == frames;
  // sf_close stands first so that the file is closed even after a short write.
  return sf_close(file) == 0 && ok;
}

void UseDiskAudio(const std::string& path, int delayMs) {
  // The 1 replaces a value already in the environment.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

bool WaitForFileSize(const std::string& path, long bytes, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (FileSize(path) >= bytes) return true;
    // The size is looked at before the clock, so a file that is long enough counts even with a
    // time-out of 0.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<int16_t> Samples16(const std::string& bytes) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

double RmsLevel(const std::vector<int16_t>& samples, size_t begin, size_t end) {
  // A range reaching past the end is measured over the samples that exist. An empty one returns 0
  // below, which avoids a division by zero.
  if (end > samples.size()) end = samples.size();
  if (begin >= end) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
  return std::sqrt(sum / static_cast<double>(end - begin));
}

void NonZeroRange(const std::vector<int16_t>& samples, size_t* first, size_t* last) {
  *first = *last = 0;
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0) ++i;
  if (i == samples.size()) return;
  *first = i;
  // The backward scan cannot pass `i`, whose sample is not zero. For 0, 0, 5, 0, 7, 0 the result
  // is 2 and 5; the zero in between stays inside.
  size_t j = samples.size();
  while (j > i && samples[j - 1] == 0) --j;
  *last = j;
}

int RisingZeroCrossings(const std::vector<int16_t>& samples, size_t begin, size_t end, int stride) {
  int count = 0;
  // Each sample is compared with the one a stride before it, so in interleaved stereo a stride of
  // 2 follows one channel, chosen by `begin`. Zero counts as non-negative: -3, 0, 4 is one
  // crossing.
  for (size_t i = begin + stride; i < end && i < samples.size(); i += stride)
    if (samples[i - stride] < 0 && samples[i] >= 0) ++count;
  return count;
}
