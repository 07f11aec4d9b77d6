// TDF archive writer: builds the version-3 archive that runtime/archive.h
// reads, with data compressed in chunks by our LZ encoder (chunks that do not
// shrink are stored). Used by the `concat` tool and by the tests.
// Depends on: runtime/archive.h (format constants), tools/lz_encode.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_CHUNK_SIZE = 512 * 1024;  // raw bytes per chunk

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
