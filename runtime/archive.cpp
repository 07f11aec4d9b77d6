// TDF archive reader. The table of entries is read once; an entry is unpacked
// completely on its first open and stays in memory until CONCAT_Free. Every
// size and offset read from the file is checked against the file before use,
// so a damaged or hostile archive fails with a logged error. The table is
// allocated only once every record has been checked, and holds each name in
// a pool at its real length, so its memory follows the file's real content.
// An entry's unpacked data carries the entry's index in a small header in
// front of it: every operation on a handle finds its entry in O(1).
#include "runtime/archive.h"
#include "runtime/log.h"
#include "platform/names.h"
#include "runtime/lz.h"
#include "runtime/mem.h"
#include "platform/files.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Entry {
  const char* name;       // in the name pool
  uint64_t offset;        // of the data block in the archive file
  uint32_t storedSize;
  uint32_t unpackedSize;
  int32_t position;       // read position
  int32_t accessed;
  uint8_t* data;          // the unpacked bytes (the handle); null until the first open
};

// In front of an entry's unpacked bytes: the entry's index. 64 bytes keep the
// data on GetMem's 64-byte alignment.
constexpr uint32_t kHandleHeader = 64;

struct State {
  bool active = false;
  uint32_t entryCount = 0;
  Entry* table = nullptr;
  char* names = nullptr;   // every entry's name and its zero byte, one after another
  FILE* archive = nullptr;
  uint64_t archiveSize = 0;
  // The chunk decoder: the fast one, or the plain reference for verification.
  int (*decode)(const uint8_t*, int, uint8_t*, int) = LZ_Decode;
};
State g;

// Largest output a compressed chunk of `length` bytes can give: every item
// that produces bytes uses at least 10 bits and produces at most 17 bytes.
uint64_t MaxChunkOutput(uint64_t length) { return LZ_MAX_MATCH * (length * 8 / 10 + 2); }

// Reads one little-endian 32-bit field of the archive.
bool ReadU32(uint32_t* value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, g.archive) != 4) return false;
  *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}


// Reads the magic up to its zero byte (at most its own length) and the version.
bool ReadHeader() {
  char magic[CONCAT_MAGIC_SIZE];
  int length = 0;
  for (;;) {
    int c = std::fgetc(g.archive);
    if (c == EOF || length == CONCAT_MAGIC_SIZE) return false;
    magic[length++] = static_cast<char>(c);
    if (c == 0) break;
  }
  int version = std::fgetc(g.archive);
  return std::strcmp(magic, CONCAT_MAGIC) == 0 && version == CONCAT_VERSION;
}

// One entry record as the file holds it.
struct Record {
  char name[CONCAT_NAME_MAX + 1];
  int nameLength;
  uint32_t storedSize;
  uint64_t offset;  // of the data block
};

// Reads one entry record and skips its data block; logs why it fails.
bool ReadRecord(Record* record) {
  int length = 0;
  for (;;) {
    int c = std::fgetc(g.archive);
    if (c == EOF) {
      LOG_Reason("CONCAT: the entry table ends inside a name");
      return false;
    }
    if (length == CONCAT_NAME_MAX && c != 0) {
      LOG_Reason("CONCAT: entry name longer than %i characters", CONCAT_NAME_MAX);
      return false;
    }
    record->name[length++] = static_cast<char>(c);
    if (c == 0) break;
  }
  record->nameLength = length - 1;
  long offset = 0;
  if (!ReadU32(&record->storedSize) || (offset = std::ftell(g.archive)) < 0 ||
      static_cast<uint64_t>(offset) + record->storedSize > g.archiveSize) {
    LOG_Reason("CONCAT: entry %s goes past the end of the file", record->name);
    return false;
  }
  record->offset = static_cast<uint64_t>(offset);
  return std::fseek(g.archive, static_cast<long>(record->offset + record->storedSize), SEEK_SET) == 0;
}

// Checks the `count` records that start at the current position and measures
// their names (zero bytes included); nothing is allocated.
bool CheckRecords(uint32_t count, uint64_t* nameBytes) {
  Record record;
  *nameBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadRecord(&record)) return false;
    *nameBytes += static_cast<uint64_t>(record.nameLength) + 1;
  }
  return true;
}

// Reads the entry count and the table; logs why it fails.
bool ReadTable() {
  uint32_t count = 0;
  if (!ReadU32(&count)) {
    LOG_Reason("CONCAT: no entry count");
    return false;
  }
  // Each entry takes at least its name's zero byte and its stored size.
  long start = std::ftell(g.archive);
  uint64_t room = g.archiveSize - static_cast<uint64_t>(start);
  if (count > room / 5) {
    LOG_Reason("CONCAT: %u entries cannot fit in the file", count);
    return false;
  }
  if (count == 0) return true;
  // Every record is checked before the table takes any memory.
  uint64_t nameBytes = 0;
  if (!CheckRecords(count, &nameBytes)) return false;
  if (static_cast<uint64_t>(count) * sizeof(Entry) > UINT32_MAX || nameBytes > UINT32_MAX) {
    LOG_Reason("CONCAT: %u entries are too many", count);
    return false;
  }
  g.table = static_cast<Entry*>(GetMem(static_cast<uint32_t>(count * sizeof(Entry))));
  g.names = static_cast<char*>(GetMem(static_cast<uint32_t>(nameBytes)));
  if (!g.table || !g.names || std::fseek(g.archive, start, SEEK_SET) != 0) return false;
  std::memset(g.table, 0, count * sizeof(Entry));
  Record record;
  char* name = g.names;
  for (g.entryCount = 0; g.entryCount < count; ++g.entryCount) {
    if (!ReadRecord(&record)) return false;
    std::memcpy(name, record.name, static_cast<size_t>(record.nameLength) + 1);
    Entry& entry = g.table[g.entryCount];
    entry.name = name;
    entry.offset = record.offset;
    entry.storedSize = record.storedSize;
    name += record.nameLength + 1;
  }
  return true;
}

// Frees the table and closes the file (the entries' data is freed by the caller).
void CloseArchive() {
  if (g.table) FreeMem(g.table);
  if (g.names) FreeMem(g.names);
  g.table = nullptr;
  g.names = nullptr;
  g.entryCount = 0;
  if (g.archive) std::fclose(g.archive);
  g.archive = nullptr;
}

// The entry whose unpacked data is `handle`, read from the header in front of
// it; null for a null handle or while no entry is open. Handles come only
// from CONCAT_OpenFile and CONCAT_OpenEntry (the file layer sees to that).
Entry* FindByHandle(void* handle) {
  if (!handle || g.entryCount == 0) return nullptr;
  uint32_t index;
  std::memcpy(&index, static_cast<uint8_t*>(handle) - kHandleHeader, sizeof(index));
  if (index >= g.entryCount || g.table[index].data != handle) return nullptr;
  return &g.table[index];
}

// Gives back the GetMem block that holds an entry's header and data.
void FreeData(uint8_t* data) { FreeMem(data - kHandleHeader); }

// Reads and decodes the chunks of `entry` into `data` (U bytes). False with
// the reason logged when the chunks do not fit the entry or do not decode.
bool ReadChunks(const Entry& entry, uint8_t* data, uint8_t* work) {
  uint32_t unpacked = entry.unpackedSize, produced = 0;
  uint64_t remaining = entry.storedSize - 4;
  while (produced < unpacked) {
    uint32_t length = 0;
    int kind = std::fgetc(g.archive);
    if (remaining < 5 || kind == EOF || !ReadU32(&length)) {
      LOG_Reason("CONCAT: entry %s ends after %u of its %u bytes", entry.name, produced, unpacked);
      return false;
    }
    remaining -= 5;
    if (length > remaining) {
      LOG_Reason("CONCAT: a chunk of entry %s goes past the entry's end", entry.name);
      return false;
    }
    remaining -= length;
    uint32_t room = unpacked - produced;
    if (kind == CONCAT_STORED) {
      if (length > room) {
        LOG_Reason("CONCAT: the chunks of entry %s give more than %u bytes", entry.name, unpacked);
        return false;
      }
      if (std::fread(data + produced, 1, length, g.archive) != length) return false;
      produced += length;
      continue;
    }
    if (length > CONCAT_CHUNK_MAX) {
      LOG_Reason("CONCAT: a chunk of entry %s holds %u bytes, more than %u", entry.name, length,
                  CONCAT_CHUNK_MAX);
      return false;
    }
    if (std::fread(work, 1, length, g.archive) != length) return false;
    // A chunk cannot give more than its length allows; bounding the capacity
    // keeps the decoder's zero fill proportional to the chunk.
    uint64_t limit = MaxChunkOutput(length);
    int capacity = static_cast<int>(room < limit ? room : limit);
    int count = g.decode(work, static_cast<int>(length), data + produced, capacity);
    if (count < 0) {
      LOG_Reason("CONCAT: a chunk of entry %s does not decode within %u bytes", entry.name, room);
      return false;
    }
    produced += static_cast<uint32_t>(count);
  }
  return true;
}

// Unpacks entry `index` into memory; false with a logged error when it is damaged.
bool Unpack(Entry* entry, uint32_t index) {
  uint32_t unpacked = 0;
  if (entry->storedSize < 4 || std::fseek(g.archive, static_cast<long>(entry->offset), SEEK_SET) != 0 ||
      !ReadU32(&unpacked) || unpacked > MaxChunkOutput(entry->storedSize) || unpacked > INT_MAX) {
    LOG_Error("CONCAT: Damaged entry %s", entry->name);
    return false;
  }
  entry->unpackedSize = unpacked;
  auto* work = static_cast<uint8_t*>(GetMem(CONCAT_CHUNK_MAX));
  // With its header even an empty file's handle is an address of its own.
  auto* block = static_cast<uint8_t*>(GetMem(kHandleHeader + unpacked));
  uint8_t* data = block ? block + kHandleHeader : nullptr;
  if (block) std::memcpy(block, &index, sizeof(index));
  bool ok = work && data && ReadChunks(*entry, data, work);
  if (work) FreeMem(work);
  if (!ok) {
    if (block) FreeMem(block);
    LOG_Error("CONCAT: Damaged entry %s", entry->name);
    return false;
  }
  entry->data = data;
  entry->position = 0;
  return true;
}

// Unpacks entry `index` on its first open; every open rewinds it.
void* Open(uint32_t index) {
  Entry* entry = &g.table[index];
  if (!entry->data && !Unpack(entry, index)) return nullptr;
  entry->position = 0;
  return entry->data;
}

}  // namespace

bool CONCAT_Init(const char* fileName, bool enabled) {
  LOG_Begin("Initializing Talorvex Data File System");
  if (g.active) CONCAT_Free();
  g.active = false;
  g.entryCount = 0;
  g.table = nullptr;
  if (!enabled) {
    LOG_End();
    return true;
  }
  std::string reason;
  g.archive = FILES_Open(fileName, "rb", &reason);
  if (!g.archive) {
    LOG_Reason("CONCAT: cannot open %s: %s", fileName ? fileName : "", reason.c_str());
    LOG_Error("Could not open file: %s", fileName ? fileName : "");
    return false;
  }
  std::fseek(g.archive, 0, SEEK_END);
  long size = std::ftell(g.archive);
  g.archiveSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  std::fseek(g.archive, 0, SEEK_SET);
  bool header = ReadHeader();
  if (!header) LOG_Reason("CONCAT: %s does not start with the text \"%s\" and version %i", fileName, CONCAT_MAGIC,
                          CONCAT_VERSION);
  if (!header || !ReadTable()) {
    LOG_Error("Invalid Talorvex Data File: %s", fileName);
    CloseArchive();
    return false;
  }
  g.active = true;
  LOG_End();
  return true;
}

void CONCAT_Free() {
  LOG_Message("Freeing CONCAT!");
  if (!g.active) return;
  for (uint32_t i = 0; i < g.entryCount; ++i)
    if (g.table[i].data) FreeData(g.table[i].data);
  g.active = false;
  CloseArchive();
}

bool CONCAT_IsActive() { return g.active; }

void* CONCAT_OpenFile(const char* name) {
  for (uint32_t i = 0; name && i < g.entryCount; ++i)
    if (NAME_EqualIgnoringCase(g.table[i].name, name)) return Open(i);
  LOG_Error("CONCAT: Opening file %s", name ? name : "");
  return nullptr;
}

void* CONCAT_OpenEntry(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= g.entryCount) return nullptr;
  return Open(static_cast<uint32_t>(index));
}

void CONCAT_CloseFile(void* handle) {
  if (Entry* entry = FindByHandle(handle)) entry->position = 0;
}

void CONCAT_Read(void* buffer, int length, void* handle) {
  Entry* entry = FindByHandle(handle);
  if (!entry || !buffer || length <= 0) return;
  entry->accessed = 1;
  int64_t left = static_cast<int64_t>(entry->unpackedSize) - entry->position;
  if (entry->position < 0 || left <= 0) return;
  int count = length < left ? length : static_cast<int>(left);
  std::memcpy(buffer, entry->data + entry->position, static_cast<size_t>(count));
  entry->position += count;
}

int CONCAT_Getc(void* handle) {
  Entry* entry = FindByHandle(handle);
  if (!entry) return -1;
  entry->accessed = 1;
  if (entry->position < 0 || static_cast<uint32_t>(entry->position) >= entry->unpackedSize) return -1;
  return entry->data[entry->position++];
}

bool CONCAT_Seek(void* handle, int offset, int origin) {
  Entry* entry = FindByHandle(handle);
  if (!entry || origin < 0 || origin > 2) return false;
  int64_t base = origin == 0 ? 0 : origin == 1 ? entry->position : entry->unpackedSize;
  int64_t target = base + offset;
  // Like a disk stream: a position before the start or beyond int is refused.
  if (target < 0 || target > INT_MAX) return false;
  entry->position = static_cast<int32_t>(target);
  return true;
}

int CONCAT_Tell(void* handle) {
  Entry* entry = FindByHandle(handle);
  return entry ? entry->position : 0;
}

int CONCAT_Size(void* handle) {
  Entry* entry = FindByHandle(handle);
  return entry ? static_cast<int>(entry->unpackedSize) : 0;
}

bool CONCAT_Eof(void* handle) {
  Entry* entry = FindByHandle(handle);
  return !entry || entry->position >= static_cast<int64_t>(entry->unpackedSize);
}

int CONCAT_EntryCount() { return g.active ? static_cast<int>(g.entryCount) : 0; }

bool CONCAT_DescribeEntry(int index, CONCAT_EntryInfo* info) {
  if (!g.active || !info || index < 0 || static_cast<uint32_t>(index) >= g.entryCount) return false;
  Entry& entry = g.table[index];
  info->name = entry.name;
  info->storedSize = entry.storedSize;
  info->unpackedSize = entry.unpackedSize;
  if (entry.data) return true;
  return entry.storedSize >= 4 && std::fseek(g.archive, static_cast<long>(entry.offset), SEEK_SET) == 0 &&
         ReadU32(&info->unpackedSize);
}

void CONCAT_UseReferenceDecoder(bool on) { g.decode = on ? LZ_DecodeReference : LZ_Decode; }
