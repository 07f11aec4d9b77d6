// TDF archive writer: builds the version-3 archive that runtime/archive.h
// reads, with data compressed in chunks by our LZ encoder (chunks that do not
// shrink are stored). Used by the `concat` tool and by the tests.
// Depends on: runtime/archive.h (format constants), tools/lz_encode.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint32_t PACK_CHUNK_SIZE = 512 * 1024;  // raw bytes per chunk
constexpr uint64_t PACK_MAX_FILE = 2147483647;     // bytes of one entry (the reader's int sizes)
constexpr uint64_t PACK_MAX_ARCHIVE = 4294967295;  // bytes of a whole archive

// One file to pack: its entry name (as the program asks for it) and its bytes.
struct PACK_Entry {
  std::string name;
  std::vector<uint8_t> data;
};

// The data block of one entry: U, then the chunks. `store` keeps every chunk raw.
std::vector<uint8_t> PACK_EncodeBlock(const std::vector<uint8_t>& data, bool store);
// The whole archive in memory. False with `error` set when an entry cannot be
// stored (name of more than 127 characters, empty name, or file too large).
bool PACK_BuildArchive(const std::vector<PACK_Entry>& entries, bool store, std::vector<uint8_t>* archive,
                       std::string* error);

// One file to pack from the disk: its entry name, its path and the size it had
// when it was listed (checked against the limit before anything is read).
struct PACK_Source {
  std::string name;
  std::string path;
  uint64_t size;
};

// Checks an entry name and a file size against the format's limits; false
// with `error` naming the limit and the exact size.
bool PACK_CheckEntry(const std::string& name, uint64_t size, std::string* error);
// Writes the archive of `sources` to `out` (a new file open for writing),
// reading and packing each file one chunk at a time, so that memory stays
// at a few chunks whatever the sizes. False with `error` set when an entry
// cannot be stored, a file cannot be read or no longer has its listed size,
// the archive would pass PACK_MAX_ARCHIVE bytes, or `out` cannot be written.
bool PACK_WriteArchive(FILE* out, const std::vector<PACK_Source>& sources, bool store, std::string* error);
