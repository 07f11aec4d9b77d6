// Test fixtures for the audio tests: a tiny ProTracker module and sampled sound
// files made at test time, the disk audio driver set up to record what was
// played, and readers for what it recorded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Bytes of a 4-channel ProTracker "M.K." module with one looped square-wave sample
// played at C-2 on channel 1 from row 0 of its one pattern, at speed 1 (20 ms a
// row), for `rows` rows (1-64; a pattern break ends it early).
std::string MakeTestModule(int rows);
// Writes MakeTestModule(rows) to `path`.
void WriteTestModule(const std::string& path, int rows);

// Writes `seconds` of a sine tone (`hertz`, amplitude 0.5) with libsndfile in the
// format `sfFormat` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...). False when libsndfile
// cannot write it.
bool WriteTestTone(const std::string& path, int sfFormat, int rate, int channels, double seconds,
                   double hertz);

// Selects SDL's disk audio driver writing to `path` (no delay between buffers
// beyond `delayMs`); must be called before AUDIO_Init.
void UseDiskAudio(const std::string& path, int delayMs);
// Size of a file in bytes (0 when missing).
long FileSize(const std::string& path);
// Waits (real time, at most timeoutMs) until the file holds at least `bytes`
// bytes; true when it does.
bool WaitForFileSize(const std::string& path, long bytes, int timeoutMs);

// 16-bit signed samples (native byte order) of raw bytes.
std::vector<int16_t> Samples16(const std::string& bytes);
// Root-mean-square level of samples [begin, end) scaled to -1..1.
double RmsLevel(const std::vector<int16_t>& samples, size_t begin, size_t end);
// Index of the first and one past the last non-zero sample (0, 0 when all zero).
void NonZeroRange(const std::vector<int16_t>& samples, size_t* first, size_t* last);
// Number of sign changes from negative to non-negative in [begin, end).
int RisingZeroCrossings(const std::vector<int16_t>& samples, size_t begin, size_t end, int stride);
