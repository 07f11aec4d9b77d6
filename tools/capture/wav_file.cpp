// WAV writer: RIFF header, "fmt " chunk (PCM) and "data" chunk.
#include "tools/capture/wav_file.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>

namespace {

// The RIFF size counts everything after its own field, which is the data plus the remaining 36 of
// the 44 header bytes.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;  // a RIFF size is 32 bits

// Storing byte by byte gives the little-endian order WAV needs on any host.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

void Header(const CAP_WavFile& wav, uint8_t header[44]) {
  // The narrowing loses nothing, since CAP_WavWrite keeps dataBytes within kMaxDataBytes.
  uint32_t data = static_cast<uint32_t>(wav.dataBytes);
  // Bytes per sample frame: 2 channels of 16 bits give 4, so 44100 Hz makes 176400 bytes a second.
  uint32_t blockAlign = static_cast<uint32_t>(wav.channels * wav.bits / 8);
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, 36 + data);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, static_cast<uint32_t>(wav.channels));
  Put32(header + 24, wav.rate);
  Put32(header + 28, wav.rate * blockAlign);
  Put16(header + 32, blockAlign);
  Put16(header + 34, static_cast<uint32_t>(wav.bits));
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, data);
}

// Keeps the first error only. It reads errno, so call it straight after the failing operation.
bool Fail(CAP_WavFile* wav, const char* what) {
  if (wav->error.empty()) wav->error = "cannot " + std::string(what) + " " + wav->path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool CAP_WavOpen(CAP_WavFile* wav, const std::string& path, uint32_t rate, int channels, int bits) {
  wav->path = path;
  wav->rate = rate;
  wav->channels = channels;
  wav->bits = bits;
  wav->dataBytes = 0;
  wav->error.clear();
  std::string reason;
  wav->file = FILES_Open(path.c_str(), "wb", &reason);
  if (!wav->file) {
    wav->error = "cannot write " + path + ": " + reason;
    return false;
  }
  uint8_t header[44];
  Header(*wav, header);
  // This header, with a data size of 0, reserves the first 44 bytes for the one CAP_WavClose
  // writes. If the write fails the file stays open, and CAP_WavClose must still be called to
  // release it.
  return std::fwrite(header, 1, sizeof(header), wav->file) == sizeof(header) || Fail(wav, "write");
}

bool CAP_WavWrite(CAP_WavFile* wav, const void* samples, size_t bytes) {
  if (!wav->file || !wav->error.empty()) return false;
  // Checked before writing, so a refused block leaves no bytes in the file. The error then makes
  // later writes fail too.
  if (wav->dataBytes + bytes > kMaxDataBytes) {
    wav->error = "the WAV file " + wav->path + " would pass 4 GiB, the format's limit";
    return false;
  }
  if (std::fwrite(samples, 1, bytes, wav->file) != bytes) return Fail(wav, "write");
  wav->dataBytes += bytes;
  return true;
}

bool CAP_WavClose(CAP_WavFile* wav) {
  if (!wav->file) return wav->error.empty();
  uint8_t header[44];
  Header(*wav, header);
  bool ok = wav->error.empty();
  // After an earlier error the provisional header stays. Otherwise the last flush brings out write
  // errors while they can still be reported.
  if (ok && (std::fflush(wav->file) != 0 || std::fseek(wav->file, 0, SEEK_SET) != 0 ||
             std::fwrite(header, 1, sizeof(header), wav->file) != sizeof(header) || std::fflush(wav->file) != 0))
    ok = Fail(wav, "write");
  // fclose comes first in the condition so that the file is closed even after a failure.
  if (std::fclose(wav->file) != 0 && ok) ok = Fail(wav, "close");
  wav->file = nullptr;
  return ok;
}
