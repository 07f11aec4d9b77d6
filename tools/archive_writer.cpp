// TDF archive writer.
#include "tools/archive_writer.h"
#include "runtime/archive.h"
#include "tools/lz_encode.h"

#include <climits>
#include <cstring>

namespace {

// Appends a little-endian 32-bit field.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Appends raw bytes.
void PutBytes(std::vector<uint8_t>* out, const void* bytes, size_t length) {
  size_t at = out->size();
  out->resize(at + length);
  if (length) std::memcpy(out->data() + at, bytes, length);
}

// Appends one chunk: kind, length, data.
void PutChunk(std::vector<uint8_t>* out, uint8_t kind, const uint8_t* bytes, size_t length) {
  out->push_back(kind);
  PutU32(out, static_cast<uint32_t>(length));
  PutBytes(out, bytes, length);
}

}  // namespace

std::vector<uint8_t> PACK_EncodeBlock(const std::vector<uint8_t>& data, bool store) {
  std::vector<uint8_t> block;
  PutU32(&block, static_cast<uint32_t>(data.size()));
  for (size_t start = 0; start < data.size(); start += PACK_CHUNK_SIZE) {
    size_t length = std::min<size_t>(PACK_CHUNK_SIZE, data.size() - start);
    const uint8_t* raw = data.data() + start;
    if (!store) {
      std::vector<uint8_t> packed = LZ_Encode(raw, length);
      if (packed.size() < length && packed.size() <= CONCAT_CHUNK_MAX) {
        PutChunk(&block, CONCAT_COMPRESSED, packed.data(), packed.size());
        continue;
      }
    }
    PutChunk(&block, CONCAT_STORED, raw, length);
  }
  return block;
}

bool PACK_BuildArchive(const std::vector<PACK_Entry>& entries, bool store, std::vector<uint8_t>* archive,
                       std::string* error) {
  archive->clear();
  PutBytes(archive, CONCAT_MAGIC, CONCAT_MAGIC_SIZE);
  archive->push_back(CONCAT_VERSION);
  PutU32(archive, static_cast<uint32_t>(entries.size()));
  for (const PACK_Entry& entry : entries) {
    if (entry.name.empty() || entry.name.size() > CONCAT_NAME_MAX ||
        std::memchr(entry.name.data(), 0, entry.name.size())) {
      *error = "entry name \"" + entry.name + "\" must have 1 to 127 characters";
      return false;
    }
    if (entry.data.size() > INT_MAX) {
      *error = "file \"" + entry.name + "\" is larger than 2 GB";
      return false;
    }
    std::vector<uint8_t> block = PACK_EncodeBlock(entry.data, store);
    if (block.size() > UINT32_MAX || archive->size() + block.size() > UINT32_MAX) {
      *error = "the archive would pass 4 GB";
      return false;
    }
    PutBytes(archive, entry.name.c_str(), entry.name.size() + 1);
    PutU32(archive, static_cast<uint32_t>(block.size()));
    PutBytes(archive, block.data(), block.size());
  }
  return true;
}
