// Bounded reader of a T3D file over the file layer: little-endian fields, NUL
// strings cut to their field, and the remaining length, so that no count read
// from the file can make the loader read or allocate past the file's end.
// A read that the file cannot satisfy reads nothing, leaves its destination as
// it was, moves to the end and reports the truncation once.
// Depends on: runtime/file.h, runtime/log.h.
#pragma once
#include <cstdint>

#include "runtime/file.h"

// An open T3D file while it is being read.
struct T3DFile {
  FileHandle handle;
  const char* path;    // for the messages
  int32_t size;        // file length in bytes
  bool truncated;      // a read went past the end (reported once)
};

// Opens `path` ("rb"); false (with the file layer's error) when it cannot.
bool T3DFILE_Open(T3DFile* file, const char* path);
// Closes the file.
void T3DFILE_Close(T3DFile* file);
// True at or past the end.
bool T3DFILE_Eof(const T3DFile* file);
// Bytes left before the end (0 at or past it).
int64_t T3DFILE_Remaining(const T3DFile* file);
// Current read position.
int32_t T3DFILE_Tell(const T3DFile* file);
// Moves to an absolute position.
void T3DFILE_SeekTo(T3DFile* file, int32_t position);
// Moves by `offset` bytes (negative: back); a move past the end is a truncation.
void T3DFILE_Skip(T3DFile* file, int64_t offset);
// Reads exactly `bytes` bytes, or nothing (false) when the file is shorter.
bool T3DFILE_Read(T3DFile* file, void* buffer, uint32_t bytes);
// Fixed-width little-endian fields; on a short file the destination keeps its value.
bool T3DFILE_ReadU16(T3DFile* file, uint16_t* value);
bool T3DFILE_ReadU32(T3DFile* file, uint32_t* value);
bool T3DFILE_ReadI32(T3DFile* file, int32_t* value);
bool T3DFILE_ReadFloats(T3DFile* file, float* values, uint32_t count);
// Next byte, or -1 at the end.
int T3DFILE_Getc(T3DFile* file);
// Reads a NUL string; keeps at most capacity − 1 characters (always
// terminated). False when the text was longer than that or the file ended
// inside it (both logged as errors, naming `what`).
bool T3DFILE_ReadString(T3DFile* file, char* out, uint32_t capacity, const char* what);
// True when `count` records of `recordSize` bytes remain; otherwise logs that
// the count is larger than the data, skips to the end and returns false.
bool T3DFILE_HasRecords(T3DFile* file, uint64_t count, uint64_t recordSize, const char* what);
