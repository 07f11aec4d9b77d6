// Bounded T3D file reader.
#include "scene3d/t3d_file.h"
#include "runtime/log.h"

#include <cstring>

namespace {

// Reports the first read past the end and moves there, so that every loop ends.
void MarkTruncated(T3DFile* file) {
  // Only the first overrun is logged. The flag stays set until the next open, so later overruns
  // just move to the end again.
  if (!file->truncated) LOG_Error("T3D file %s ends inside a chunk", file->path);
  file->truncated = true;
  FILE_Seek(file->handle, file->size, 0);
}

// Starts at the highest byte and shifts down, so the result does not depend on the host's byte
// order: the bytes 34 12 (hex) give 0x1234. A count above 4 would push the top bytes out.
uint32_t LittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool T3DFILE_Open(T3DFile* file, const char* path) {
  // Keeps the pointer, not a copy: the string must outlive every read, since the error messages
  // print it.
  file->path = path;
  file->truncated = false;
  file->handle = nullptr;
  if (!FILE_Open(&file->handle, path, "rb")) return false;
  file->size = FILE_Size(file->handle);
  return true;
}

void T3DFILE_Close(T3DFile* file) {
  if (file->handle) FILE_Close(file->handle);
  // A second close then does nothing.
  file->handle = nullptr;
}

int32_t T3DFILE_Tell(const T3DFile* file) { return FILE_Tell(file->handle); }

bool T3DFILE_Eof(const T3DFile* file) { return T3DFILE_Tell(file) >= file->size; }

// The signed 64-bit result lets callers compare it with any 32-bit unsigned size without wrapping.
int64_t T3DFILE_Remaining(const T3DFile* file) {
  int64_t left = static_cast<int64_t>(file->size) - T3DFILE_Tell(file);
  return left > 0 ? left : 0;
}

void T3DFILE_SeekTo(T3DFile* file, int32_t position) { FILE_Seek(file->handle, position, 0); }

void T3DFILE_Skip(T3DFile* file, int64_t offset) {
  int64_t target = static_cast<int64_t>(T3DFILE_Tell(file)) + offset;
  // Landing exactly on the end is allowed and does not count as truncation.
  if (target > file->size) {
    MarkTruncated(file);
    return;
  }
  if (target < 0) target = 0;
  FILE_Seek(file->handle, static_cast<int>(target), 0);
}

bool T3DFILE_Read(T3DFile* file, void* buffer, uint32_t bytes) {
  if (bytes == 0) return true;
  // All or nothing: with 3 bytes left, a 4-byte read leaves the buffer untouched and moves to the
  // end.
  if (T3DFILE_Remaining(file) < bytes) {
    MarkTruncated(file);
    return false;
  }
  FILE_Read(buffer, 1, static_cast<int>(bytes), file->handle);
  return true;
}

bool T3DFILE_ReadU16(T3DFile* file, uint16_t* value) {
  uint8_t bytes[2];
  if (!T3DFILE_Read(file, bytes, 2)) return false;
  *value = static_cast<uint16_t>(LittleEndian(bytes, 2));
  return true;
}

bool T3DFILE_ReadU32(T3DFile* file, uint32_t* value) {
  uint8_t bytes[4];
  if (!T3DFILE_Read(file, bytes, 4)) return false;
  *value = LittleEndian(bytes, 4);
  return true;
}

bool T3DFILE_ReadI32(T3DFile* file, int32_t* value) {
  uint32_t raw;
  if (!T3DFILE_ReadU32(file, &raw)) return false;
  *value = static_cast<int32_t>(raw);
  return true;
}

bool T3DFILE_ReadFloats(T3DFile* file, float* values, uint32_t count) {
  uint8_t bytes[64];
  // The buffer holds 16 floats. A larger count fails without moving or setting the truncated flag.
  if (count > 16 || !T3DFILE_Read(file, bytes, count * 4)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t raw = LittleEndian(bytes + i * 4, 4);
    std::memcpy(&values[i], &raw, sizeof(float));
  }
  return true;
}

int T3DFILE_Getc(T3DFile* file) {
  if (T3DFILE_Eof(file)) return -1;
  return FILE_Getc(file->handle);
}

bool T3DFILE_ReadString(T3DFile* file, char* out, uint32_t capacity, const char* what) {
  uint32_t length = 0;
  bool tooLong = false;
  for (;;) {
    int c = T3DFILE_Getc(file);
    if (c < 0) {
      out[length] = 0;
      MarkTruncated(file);
      return false;
    }
    if (c == 0) break;
    // Characters that do not fit are still consumed up to the zero, so the next read starts after
    // the string. A capacity of 32 keeps 31 characters.
    if (length + 1 < capacity) out[length++] = static_cast<char>(c);
    else tooLong = true;
  }
  out[length] = 0;
  if (tooLong) LOG_Error("%s longer than %u characters: %s", what, capacity - 1, out);
  return !tooLong;
}

bool T3DFILE_HasRecords(T3DFile* file, uint64_t count, uint64_t recordSize, const char* what) {
  if (count * recordSize <= static_cast<uint64_t>(T3DFILE_Remaining(file))) return true;
  LOG_Error("%s: %llu records do not fit in the file %s", what, static_cast<unsigned long long>(count),
            file->path);
  // Set here directly because the error above already reports the problem; later overruns then
  // stay silent.
  file->truncated = true;
  FILE_Seek(file->handle, file->size, 0);
  return false;
}
