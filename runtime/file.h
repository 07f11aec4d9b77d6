// File access layer: every data file (script, images, fonts, texts, scenes) is
// read through these functions, from the disk or, while the TDF archive is
// active, from the archive's entries. The disk side turns the production's
// backslashes into slashes; archive names are kept as written.
// Depends on: log.h, archive.h.
#pragma once

// Opaque handle: a disk stream, or an archive entry while the archive is active.
using FileHandle = void*;

// Opens `path` ("rt", "rb", ...; the archive ignores the mode) into *handle.
bool FILE_Open(FileHandle* handle, const char* path, const char* mode);
// Closes a disk file, or rewinds an archive entry (its data stays in memory).
bool FILE_Close(FileHandle handle);
// Reads count items of size bytes (fewer at the end). At the end it reads
// nothing and still returns true; use FILE_Size to know the length.
bool FILE_Read(void* buffer, int size, int count, FileHandle handle);
// Next byte, or -1 at the end.
int FILE_Getc(FileHandle handle);
// Moves the read position; origin 0 start, 1 current, 2 end.
bool FILE_Seek(FileHandle handle, int offset, int origin);
// Current read position.
int FILE_Tell(FileHandle handle);
// Size in bytes; the read position is unchanged.
int FILE_Size(FileHandle handle);
// True at or past the end (and for a null handle).
bool FILE_Eof(FileHandle handle);
// The text after the last point of `path` (at most three characters, in a
// static buffer valid until the next call), or null with an error.
const char* MISC_GetFileExtension(const char* path);
// The path as the disk wants it: backslashes turned into slashes. False when
// it does not fit in `capacity` bytes (out then holds a cut copy).
bool FILE_NativePath(const char* path, char* out, int capacity);
