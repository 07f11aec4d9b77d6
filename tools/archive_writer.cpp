// TDF archive writer.
#include "tools/archive_writer.h"
#include "runtime/archive.h"
#include "tools/lz_encode.h"

#include <cerrno>
#include <cstring>

namespace {

// Appends a little-endian 32-bit field.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  // Builds an archive as a header with magic, version and entry count, followed by one record per
  // entry: name, stored size, raw size and chunks. One path streams source files to disk and
  // patches the stored size afterwards; the other assembles the same layout in memory, where sizes
  // are known in advance. Both check entries first and pass their data through the same chunk
  // writer.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Appends raw bytes.
void PutBytes(std::vector<uint8_t>* out, const void* bytes, size_t length) {
  size_t at = out->size();
  out->resize(at + length);
  // Skipped for length 0, where the source pointer may be null and memcpy() does not allow that.
  if (length) std::memcpy(out->data() + at, bytes, length);
}

// Appends one chunk: kind, length, data.
void PutChunk(std::vector<uint8_t>* out, uint8_t kind, const uint8_t* bytes, size_t length) {
  out->push_back(kind);
  PutU32(out, static_cast<uint32_t>(length));
  PutBytes(out, bytes, length);
}

// Appends one chunk of at most PACK_CHUNK_SIZE raw bytes: compressed when
// that makes it smaller, else stored.
void PutDataChunk(std::vector<uint8_t>* out, const uint8_t* raw, size_t length, bool store) {
  if (!store) {
    std::vector<uint8_t> packed = LZ_Encode(raw, length);
    // Must be strictly smaller: 100 bytes that pack to 100 are stored raw. The packed chunk also
    // has to respect the format's chunk limit.
    if (packed.size() < length && packed.size() <= CONCAT_CHUNK_MAX) {
      PutChunk(out, CONCAT_COMPRESSED, packed.data(), packed.size());
      return;
    }
  }
  PutChunk(out, CONCAT_STORED, raw, length);
}

// Writes bytes to the archive file.
bool Write(FILE* out, const std::vector<uint8_t>& bytes, std::string* error) {
  // Nothing to write counts as success; a short write is a failure.
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()) return true;
  *error = std::string("cannot write the archive: ") + std::strerror(errno);
  return false;
}

// Writes one entry whose record starts at `start`: name, stored size (patched
// once known), U, then the file's chunks. `written` ends at the archive's end.
bool WriteEntry(FILE* out, const PACK_Source& source, bool store, uint64_t* written, std::string* error) {
  FILE* in = std::fopen(source.path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + source.path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> head(source.name.begin(), source.name.end()), chunk, raw(PACK_CHUNK_SIZE);
  head.push_back(0);
  // Taken before the size fields are appended, so it points just behind the name's terminator:
  // with 100 bytes written and a 5-letter name it is 106.
  uint64_t sizeField = *written + head.size();
  PutU32(&head, 0);  // the stored size, patched below
  PutU32(&head, static_cast<uint32_t>(source.size));
  bool ok = Write(out, head, error);
  // Starts at 4 because the stored size includes the raw size field; an empty file therefore has a
  // stored size of 4.
  uint64_t stored = 4, left = source.size;
  while (ok && left > 0) {
    size_t length = std::fread(raw.data(), 1, left < PACK_CHUNK_SIZE ? left : PACK_CHUNK_SIZE, in);
    // End of file or a read error; `left` stays above 0 and the checks below tell the two apart.
    if (length == 0) break;
    left -= length;
    chunk.clear();
    PutDataChunk(&chunk, raw.data(), length, store);
    stored += chunk.size();
    ok = Write(out, chunk, error);
  }
  // Detects a file that became shorter or longer than listed. The extra fgetc() has to come before
  // ferror(), so that an error in this last read is noticed too.
  bool changed = ok && (left > 0 || std::fgetc(in) != EOF);
  bool readError = ok && std::ferror(in);
  std::fclose(in);
  if (readError || changed) {
    *error = readError ? "cannot read " + source.path
                       : source.path + " changed while it was packed (listed with " + std::to_string(source.size) +
                             " bytes)";
    return false;
  }
  if (!ok) return false;
  // The raw size field is in both `head` and `stored`, hence the -4. With 100 written, a 5-letter
  // name and 50 chunk bytes: 100 + 14 - 4 + 54 = 164.
  uint64_t end = *written + head.size() - 4 + stored;
  if (end > PACK_MAX_ARCHIVE) {
    *error = "the archive would have " + std::to_string(end) + " bytes, more than the " +
             std::to_string(PACK_MAX_ARCHIVE) + " an archive can hold";
    return false;
  }
  std::vector<uint8_t> field;
  PutU32(&field, static_cast<uint32_t>(stored));
  // Goes back to fill in the size and then returns to the end, where the next entry is appended.
  // The offset counts from the start of the file, so the stream must be seekable and the archive
  // must begin at position 0.
  if (std::fseek(out, static_cast<long>(sizeField), SEEK_SET) != 0 || !Write(out, field, error) ||
      std::fseek(out, 0, SEEK_END) != 0) {
    // Write() sets its own message, a failed seek does not; this relies on the caller passing in
    // an empty string.
    if (error->empty()) *error = "cannot write the archive";
    return false;
  }
  *written = end;
  return true;
}

}  // namespace

// Produces the part of a record that the stored size covers: the raw size, then chunks of up to
// PACK_CHUNK_SIZE bytes. Empty data gives just the 4-byte size.
std::vector<uint8_t> PACK_EncodeBlock(const std::vector<uint8_t>& data, bool store) {
  std::vector<uint8_t> block;
  PutU32(&block, static_cast<uint32_t>(data.size()));
  for (size_t start = 0; start < data.size(); start += PACK_CHUNK_SIZE)
    PutDataChunk(&block, data.data() + start, std::min<size_t>(PACK_CHUNK_SIZE, data.size() - start), store);
  return block;
}

bool PACK_CheckEntry(const std::string& name, uint64_t size, std::string* error) {
  // A zero byte inside the name would end it early, because names are stored zero-terminated.
  if (name.empty() || name.size() > CONCAT_NAME_MAX || std::memchr(name.data(), 0, name.size())) {
    *error = "entry name \"" + name + "\" must have 1 to 127 characters";
    return false;
  }
  if (size > PACK_MAX_FILE) {
    *error = "file \"" + name + "\" has " + std::to_string(size) + " bytes, more than the " +
             std::to_string(PACK_MAX_FILE) + " an entry can hold";
    return false;
  }
  return true;
}

bool PACK_WriteArchive(FILE* out, const std::vector<PACK_Source>& sources, bool store, std::string* error) {
  // Checks the whole list before the first byte is written, so a bad name or listed size leaves
  // the output untouched. Later failures can leave a partial archive.
  for (const PACK_Source& source : sources)
    if (!PACK_CheckEntry(source.name, source.size, error)) return false;
  std::vector<uint8_t> header;
  PutBytes(&header, CONCAT_MAGIC, CONCAT_MAGIC_SIZE);
  header.push_back(CONCAT_VERSION);
  PutU32(&header, static_cast<uint32_t>(sources.size()));
  if (!Write(out, header, error)) return false;
  uint64_t written = header.size();
  for (const PACK_Source& source : sources)
    if (!WriteEntry(out, source, store, &written, error)) return false;
  // Buffered bytes may only reach the disk here, so a full disk can first show up at this point.
  // The stream stays open for the caller.
  if (std::fflush(out) != 0) {
    *error = std::string("cannot write the archive: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// On failure `archive` keeps what was added before the offending entry, so its contents count only
// when the result is true.
bool PACK_BuildArchive(const std::vector<PACK_Entry>& entries, bool store, std::vector<uint8_t>* archive,
                       std::string* error) {
  archive->clear();
  PutBytes(archive, CONCAT_MAGIC, CONCAT_MAGIC_SIZE);
  archive->push_back(CONCAT_VERSION);
  PutU32(archive, static_cast<uint32_t>(entries.size()));
  for (const PACK_Entry& entry : entries) {
    if (!PACK_CheckEntry(entry.name, entry.data.size(), error)) return false;
    std::vector<uint8_t> block = PACK_EncodeBlock(entry.data, store);
    // Name, terminator, 4-byte stored size and block; the block already contains the raw size.
    // Checking before appending keeps the archive within the limit.
    uint64_t end = archive->size() + entry.name.size() + 1 + 4 + block.size();
    if (end > PACK_MAX_ARCHIVE) {
      *error = "the archive would have " + std::to_string(end) + " bytes, more than the " +
               std::to_string(PACK_MAX_ARCHIVE) + " an archive can hold";
      return false;
    }
    PutBytes(archive, entry.name.c_str(), entry.name.size() + 1);
    PutU32(archive, static_cast<uint32_t>(block.size()));
    PutBytes(archive, block.data(), block.size());
  }
  return true;
}
