// TDF archive reader: one archive file opened at engine start; entries are
// unpacked into memory on their first open and served to the file layer.
// Archive file (integers little-endian, unsigned 32-bit): the magic text
// "CONCAT v.3.0 by Qarvo/Talorvex" and its zero byte, the version byte 3, the
// entry count, then per entry its zero-terminated name (at most 127
// characters), the stored size and the data block: the unpacked size U, then
// chunks (kind byte, 0 = stored; length; data) until they have produced U bytes.
// Depends on: runtime (log, mem, lz), platform/names.h.
#pragma once
#include <cstdint>

constexpr const char* CONCAT_MAGIC = "CONCAT v.3.0 by Qarvo/Talorvex";
constexpr int CONCAT_MAGIC_SIZE = 31;           // the text and its zero byte
constexpr uint8_t CONCAT_VERSION = 3;
constexpr int CONCAT_NAME_MAX = 127;            // characters of an entry name
constexpr uint32_t CONCAT_CHUNK_MAX = 1000000;  // compressed bytes of one chunk
constexpr uint8_t CONCAT_STORED = 0;            // chunk kind of raw bytes
constexpr uint8_t CONCAT_COMPRESSED = 1;        // chunk kind the packer writes for LZ data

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
// Moves the read position; false (unchanged) for a position before the start.
bool CONCAT_Seek(void* handle, int offset, int origin);
int CONCAT_Tell(void* handle);
int CONCAT_Size(void* handle);
bool CONCAT_Eof(void* handle);

// What the archive tools show of one entry without unpacking it.
struct CONCAT_EntryInfo {
  const char* name;      // as written in the archive
  uint32_t storedSize;   // bytes of the data block
  uint32_t unpackedSize; // U, read from the data block
};
// Number of entries of the open archive (0 while inactive). Used by the tools.
int CONCAT_EntryCount();
// Describes entry `index` in archive order; false when out of range or unreadable.
bool CONCAT_DescribeEntry(int index, CONCAT_EntryInfo* info);
// Opens entry `index` like CONCAT_OpenFile (entries with equal names included).
void* CONCAT_OpenEntry(int index);
// Decodes chunks with the plain reference decoder (on) or the fast one (off,
// the default). `concat verify` judges entries by the reference.
void CONCAT_UseReferenceDecoder(bool on);
