// File access layer: argument checks, then the disk or the archive.
#include "runtime/file.h"
#include "runtime/archive.h"
#include "runtime/log.h"
#include "platform/files.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

FILE* Stream(FileHandle handle) { return static_cast<FILE*>(handle); }

}  // namespace

bool FILE_NativePath(const char* path, char* out, int capacity) {
  if (capacity <= 0) return false;
  int i = 0;
  for (; path[i] && i < capacity - 1; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  out[i] = 0;
  return !path[i];
}

bool FILE_Open(FileHandle* handle, const char* path, const char* mode) {
  if (!path) {
    LOG_Error("Opening with Path [] a file?");
    return false;
  }
  if (!mode) {
    LOG_Error("Opening with Mode [] a file?");
    return false;
  }
  if (!handle) {
    LOG_Error("NULL Handle for file %s", path);
    return false;
  }
  LOG_Message("Opening file %s with %s mode", path, mode);
  FileHandle opened = nullptr;
  if (CONCAT_IsActive()) {
    opened = CONCAT_OpenFile(path);
  } else {
    // A path too long for the buffer is not cut short: it fails to open.
    char native[4096];
    bool fits = FILE_NativePath(path, native, sizeof(native));
    // The production opens text files with "rt"; Linux streams take "r".
    char diskMode[8] = {0};
    for (int i = 0, j = 0; mode[i] && j < 7; ++i)
      if (mode[i] != 't') diskMode[j++] = mode[i];
    // Only regular files: a FIFO or a device named here would block the load.
    std::string reason = "the name is too long";
    if (fits) opened = FILES_Open(native, diskMode[0] ? diskMode : "r", &reason);
    if (!opened) LOG_Reason("%s: %s", native, reason.c_str());
  }
  if (!opened) {
    LOG_Error("Opening File %s", path);
    return false;
  }
  *handle = opened;
  return true;
}

bool FILE_Close(FileHandle handle) {
  if (!handle) {
    LOG_Error("Closing NULL File");
    return false;
  }
  if (CONCAT_IsActive()) CONCAT_CloseFile(handle);
  else std::fclose(Stream(handle));
  return true;
}

bool FILE_Read(void* buffer, int size, int count, FileHandle handle) {
  if (!handle) {
    LOG_Error("Reading from NULL file, Size: Size: %i Number: %i", size, count);
    return false;
  }
  if (!buffer) {
    LOG_Error("File Reading to NULL Buffer: Size: %i Number: %i File: %p", size, count, handle);
    return false;
  }
  if (size <= 0 || count <= 0) {
    LOG_Error("Reading 0 from file: File: %p", handle);
    return false;
  }
  if (FILE_Eof(handle)) return true;
  if (CONCAT_IsActive()) {
    // size × count may pass the int range; the entry holds fewer bytes anyway.
    int64_t total = static_cast<int64_t>(size) * count;
    CONCAT_Read(buffer, total > INT_MAX ? INT_MAX : static_cast<int>(total), handle);
  } else {
    std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), Stream(handle));
  }
  return true;
}

int FILE_Getc(FileHandle handle) {
  if (!handle) {
    LOG_Error("Reading a character from NULL file");
    return -1;
  }
  if (CONCAT_IsActive()) return CONCAT_Getc(handle);
  int c = std::fgetc(Stream(handle));
  return c == EOF ? -1 : c;
}

bool FILE_Seek(FileHandle handle, int offset, int origin) {
  if (!handle) {
    LOG_Error("Seeking from NULL file");
    return false;
  }
  if (CONCAT_IsActive()) return CONCAT_Seek(handle, offset, origin);
  static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return false;
  return std::fseek(Stream(handle), offset, kOrigins[origin]) == 0;
}

int FILE_Tell(FileHandle handle) {
  if (!handle) {
    LOG_Error("FILE_Tell NULL File");
    return 0;
  }
  if (CONCAT_IsActive()) return CONCAT_Tell(handle);
  return static_cast<int>(std::ftell(Stream(handle)));
}

int FILE_Size(FileHandle handle) {
  if (!handle) {
    LOG_Error("FILE_Size NULL File");
    return 0;
  }
  if (CONCAT_IsActive()) return CONCAT_Size(handle);
  FILE* stream = Stream(handle);
  long position = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long size = std::ftell(stream);
  std::fseek(stream, position, SEEK_SET);
  return static_cast<int>(size);
}

bool FILE_Eof(FileHandle handle) {
  if (!handle) return true;
  if (CONCAT_IsActive()) return CONCAT_Eof(handle);
  FILE* stream = Stream(handle);
  if (std::feof(stream)) return true;
  // A stream learns of its end only by reading past it; look one byte ahead.
  int c = std::fgetc(stream);
  if (c == EOF) return true;
  std::ungetc(c, stream);
  return false;
}

const char* MISC_GetFileExtension(const char* path) {
  if (!path) {
    LOG_Error("Get file extension from empty Path?");
    return nullptr;
  }
  // Three characters, the point and the terminator, filled from the back. A
  // longer extension ("jpeg") runs out of room before its point is reached and
  // fails cleanly like a path without a point, never writing past the buffer.
  static char extension[5];
  std::memset(extension, 0, sizeof(extension));
  int length = static_cast<int>(std::strlen(path));
  int slot = 3;
  bool foundPoint = false;
  for (int i = length - 1; i >= 1 && slot >= 0; --i, --slot) {
    extension[slot] = path[i];
    if (path[i] == '.') {
      foundPoint = true;
      break;
    }
  }
  if (!foundPoint) {
    LOG_Error("Not . found in MISC_GetFileExtension");
    return nullptr;
  }
  return extension + slot + 1;
}
