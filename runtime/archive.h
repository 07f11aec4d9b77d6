// TDF archive reader: one archive file opened at engine start; entries are
// unpacked into memory on their first open and served to the file layer.
// Depends on: log.h, mem.h.
#pragma once
#include <cstdint>

// Opens the archive when enabled; false when it cannot be opened or is invalid.
bool CONCAT_Init(const char* fileName, bool enabled);
// Frees every unpacked entry and closes the archive.
void CONCAT_Free();
// True while an archive is open; the file layer then reads only from it.
bool CONCAT_IsActive();
// Opens an entry by name (ignoring case); the handle is the entry's data, or null.
void* CONCAT_OpenFile(const char* name);
// The archive side of the file layer's functions.
void CONCAT_CloseFile(void* handle);
void CONCAT_Read(void* buffer, int length, void* handle);
int CONCAT_Getc(void* handle);
void CONCAT_Seek(void* handle, int offset, int origin);
int CONCAT_Tell(void* handle);
int CONCAT_Size(void* handle);
bool CONCAT_Eof(void* handle);
