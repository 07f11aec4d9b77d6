// Opening files without ever blocking on them: the program, its tools and the
// capture read and write only regular files, and a FIFO, a device or a folder
// named where a file belongs is refused before anything waits on it.
// Depends on: POSIX open/fstat.
#pragma once
#include <cstdio>
#include <string>

// Opens `path` like fopen with `mode` ("r", "rb", "wb", "r+b", "a", ...), but
// only when it is a regular file (or, for writing, a new one or a character
// device such as /dev/null, which never waits). Anything else
// gives null and `reason` (may be null) says why: the system's error text
// ("No such file or directory", "Permission denied", "Read-only file
// system", ...) or "not a regular file (a FIFO)" and the like. Never waits on
// a FIFO or a device.
std::FILE* FILES_Open(const char* path, const char* mode, std::string* reason);
// Opens `path` for reading as a descriptor (to read(2) and close(2)), only
// when it is a regular file, in two system calls: -1 otherwise, with `reason`
// (may be null) as FILES_Open gives it. `size` (may be null) is the file's
// size when opened. Never waits on a FIFO or a device.
int FILES_OpenToRead(const char* path, std::string* reason, size_t* size);
// Why `path` cannot be opened as a regular file for reading, or "" when it can
// (checked without opening it: a FIFO is never waited on).
std::string FILES_CheckReadable(const char* path);
