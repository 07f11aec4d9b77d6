// A PCM WAV file written as the samples come: a header whose sizes are filled
// in when the file is closed.
// Depends on: nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct CAP_WavFile {
  std::FILE* file = nullptr;
  std::string path;
  uint32_t rate = 0;
  int channels = 0, bits = 0;
  uint64_t dataBytes = 0;
  std::string error;  // the first failure, empty while all went well
};

// Opens `path` for a WAV of `rate` Hz, `channels` channels (1 or 2) and `bits`
// bits (8 unsigned or 16 signed little-endian) and writes a provisional header.
bool CAP_WavOpen(CAP_WavFile* wav, const std::string& path, uint32_t rate, int channels, int bits);
// Appends interleaved samples (`bytes` bytes in the file's format).
bool CAP_WavWrite(CAP_WavFile* wav, const void* samples, size_t bytes);
// Writes the sizes into the header and closes; false when any write failed
// (then `error` says why).
bool CAP_WavClose(CAP_WavFile* wav);
