// TDF archive reader: round trips through our packer, the entry operations,
// and damaged or hostile archives that must fail with a logged error.
#include "runtime/archive.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "tests/support/capture.h"
#include "tests/support/cpu_time.h"
#include "tests/support/temp_dir.h"
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds archives in memory, with the packer or byte by byte with Raw, writes them to a temporary
// file and reads them back through the CONCAT functions. Results are judged by the delivered
// bytes, the logged lines and error boxes, and the memory statistics. Apart from calls that take
// an entry handle, the CONCAT functions name no archive and act on the one opened last, so a test
// that opens several in turn frees each opened one first. Opening an archive checks only its
// header and table; the data of an entry is checked when that entry is opened.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
  // platform and a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<uint8_t> data(size);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  return data;
}

std::vector<uint8_t> TextBytes(size_t size) {
  std::string text;
  // Only the number changes, and it repeats every 7 lines, so the text compresses very well.
  for (int line = 0; text.size() < size; ++line)
    text += "GUIO_InsertLayerSequence(dunorFadeDeNegro," + std::to_string(line % 7) + ",0,2.0,0,0);\n";
  // Cuts the last line wherever the exact size falls.
  text.resize(size);
  return Bytes(text);
}

void WriteArchive(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The string is only a container for bytes; built from a range, it keeps embedded zeros.
  WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Pack(const std::vector<PACK_Entry>& entries, bool store = false) {
  std::vector<uint8_t> archive;
  std::string error;
  // EXPECT and not ASSERT, because the fatal form returns from the function without a value and so
  // cannot be used in one that returns a vector.
  EXPECT_TRUE(PACK_BuildArchive(entries, store, &archive, &error)) << error;
  return archive;
}

// The whole content of an entry as the reader delivers it.
std::vector<uint8_t> ReadEntry(const char* name) {
  void* handle = CONCAT_OpenFile(name);
  if (!handle) return {1, 2, 3, 4, 5, 6, 7};  // never a valid content in these tests
  std::vector<uint8_t> data(static_cast<size_t>(CONCAT_Size(handle)));
  // An empty vector may have a null data pointer, so nothing is read for an empty entry.
  if (!data.empty()) CONCAT_Read(data.data(), static_cast<int>(data.size()), handle);
  // Reading exactly the reported size has to leave the position at the end.
  EXPECT_TRUE(CONCAT_Eof(handle));
  return data;
}

// Little-endian pieces of hand-made archives.
struct Raw {
  std::vector<uint8_t> bytes;
  // Lowest byte first: 1000 = 0x3E8 is written as E8 03 00 00.
  Raw& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Raw& Byte(uint8_t v) { return bytes.push_back(v), *this; }
  // Names and the magic end with a zero byte. Passing false leaves it out, for chunk contents or
  // for a name cut off by the end of the file.
  Raw& Text(const std::string& s, bool zero = true) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    if (zero) bytes.push_back(0);
    return *this;
  }
  Raw& Add(const std::vector<uint8_t>& more) { return bytes.insert(bytes.end(), more.begin(), more.end()), *this; }
  // A file starts with the magic and its zero, one version byte and the entry count. For each
  // entry follow the name, its stored size and that many bytes of data block.
  static Raw Header(uint32_t count, uint8_t version = 3) {
    Raw raw;
    raw.Text(CONCAT_MAGIC).Byte(version).U32(count);
    return raw;
  }
};

class ArchiveTest : public ::testing::Test {
 protected:
  // Failed loads leave their blocks open; each test starts at the left margin.
  void SetUp() override { LOG_Init(false, nullptr); }
  // Also runs when an ASSERT ends a test early, so an open archive does not reach the next test.
  void TearDown() override { CONCAT_Free(); }
  // Each call overwrites the same file, so an archive still open from an earlier call should be
  // freed first.
  bool Open(const std::vector<uint8_t>& archive) {
    WriteArchive(dir.file("a.tdf"), archive);
    return CONCAT_Init(dir.file("a.tdf").c_str(), true);
  }
  TempDir dir;
  LogCapture log;
};

TEST_F(ArchiveTest, RoundTripsVariedEntries) {
  // The sizes cover no data at all, a single byte, and entries that need more than one chunk.
  std::vector<PACK_Entry> entries = {
      {"empty.txt", {}},
      {"one.bin", {0x5A}},
      {"texte.txt", TextBytes(20000)},
      {"random.bin", RandomBytes(70000, 5)},
      {"font\\avant.gif", TextBytes(3 * 1024 * 1024 + 17)},  // several chunks
      {"zeros.bin", std::vector<uint8_t>(PACK_CHUNK_SIZE + 3, 0)},  // the highest ratio the coder reaches
  };
  // Mixed: a compressible chunk, then a random one that is stored.
  PACK_Entry mixed{"mixed.bin", TextBytes(PACK_CHUNK_SIZE)};
  // The text fills the first chunk exactly, so the noise starts on a chunk boundary and the two
  // kinds do not mix within one chunk.
  std::vector<uint8_t> noise = RandomBytes(PACK_CHUNK_SIZE / 2, 9);
  mixed.data.insert(mixed.data.end(), noise.begin(), noise.end());
  entries.push_back(mixed);
  // The second round packs everything uncompressed, so both chunk kinds pass through the same
  // checks.
  for (bool store : {false, true}) {
    ASSERT_TRUE(Open(Pack(entries, store)));
    // Decode in an order unlike the archive's: the shared ring must not matter.
    for (int i : {4, 0, 6, 5, 3, 1, 2}) EXPECT_TRUE(ReadEntry(entries[i].name.c_str()) == entries[i].data) << i;
    EXPECT_TRUE(log.boxes().empty());
    CONCAT_Free();
  }
}

TEST_F(ArchiveTest, PackerStoresChunksThatDoNotShrinkAndCompressesTheOthers) {
  std::vector<uint8_t> text = TextBytes(PACK_CHUNK_SIZE + 1000), noise = RandomBytes(4000, 1);
  std::vector<uint8_t> textBlock = PACK_EncodeBlock(text, false), noiseBlock = PACK_EncodeBlock(noise, false);
  EXPECT_LT(textBlock.size(), text.size() / 4);
  // A block starts with the unpacked size in 4 bytes, so byte 4 is the kind of the first chunk.
  EXPECT_EQ(textBlock[4], CONCAT_COMPRESSED);
  // 4 bytes of unpacked size, then 5 of chunk header (one for the kind, four for the length), then
  // the data as it is: 4009 bytes for this noise.
  EXPECT_EQ(noiseBlock.size(), 4 + 5 + noise.size());
  EXPECT_EQ(noiseBlock[4], CONCAT_STORED);
  EXPECT_TRUE(PACK_EncodeBlock(text, false) == textBlock) << "output must be deterministic";
}

TEST_F(ArchiveTest, NamesMatchIgnoringCaseAndTheFirstEqualNameWins) {
  // The two names differ only in case. A lookup by name finds the first, so the second can be
  // reached only by its index.
  ASSERT_TRUE(Open(Pack({{"font\\avant.gif", Bytes("first")}, {"FONT\\Avant.GIF", Bytes("second")}})));
  EXPECT_TRUE(ReadEntry("FONT\\AVANT.GIF") == Bytes("first"));
  EXPECT_EQ(CONCAT_EntryCount(), 2);
  void* second = CONCAT_OpenEntry(1);
  ASSERT_NE(second, nullptr);
  // The handle can be compared directly because it points at the unpacked bytes themselves.
  EXPECT_EQ(std::memcmp(second, "second", 6), 0);
}

TEST_F(ArchiveTest, MissingNameIsReported) {
  ASSERT_TRUE(Open(Pack({{"a", Bytes("x")}})));
  EXPECT_EQ(CONCAT_OpenFile("b"), nullptr);
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_NE(log.boxes()[0].text.find("CONCAT: Opening file b"), std::string::npos);
}

TEST_F(ArchiveTest, EntryOperations) {
  std::vector<uint8_t> data = TextBytes(1000);
  ASSERT_TRUE(Open(Pack({{"t", data}})));
  void* h = CONCAT_OpenFile("t");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CONCAT_Size(h), 1000);
  EXPECT_EQ(CONCAT_Getc(h), data[0]);
  EXPECT_EQ(CONCAT_Tell(h), 1);
  // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
  // From the end, 1000 - 10 = 990.
  EXPECT_TRUE(CONCAT_Seek(h, -10, 2));
  EXPECT_EQ(CONCAT_Tell(h), 990);
  // The filler shows how far the read wrote: the first 10 bytes change and the eleventh must still
  // be 0xCC.
  std::vector<uint8_t> buffer(100, 0xCC);
  CONCAT_Read(buffer.data(), 100, h);  // only 10 bytes remain
  EXPECT_EQ(CONCAT_Tell(h), 1000);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, data.begin() + 990));
  EXPECT_EQ(buffer[10], 0xCC);
  EXPECT_TRUE(CONCAT_Eof(h));
  EXPECT_EQ(CONCAT_Getc(h), -1);
  EXPECT_TRUE(CONCAT_Seek(h, 5, 0));
  EXPECT_TRUE(CONCAT_Seek(h, 3, 1));
  EXPECT_EQ(CONCAT_Tell(h), 8);
  // 8 - 9 would be -1. The refused seek must also leave the position where it was.
  EXPECT_FALSE(CONCAT_Seek(h, -9, 1)) << "a position before the start is refused";
  EXPECT_EQ(CONCAT_Tell(h), 8);
  // Position 1050 in an entry of 1000 bytes. The remaining length is then negative and must count
  // as nothing to read, not as a large unsigned number.
  EXPECT_TRUE(CONCAT_Seek(h, 50, 2));  // past the end is allowed and reads nothing
  CONCAT_Read(buffer.data(), 10, h);
  EXPECT_EQ(CONCAT_Getc(h), -1);
  // Closing only rewinds: the handle still answers afterwards, as the unpacked data stays until
  // CONCAT_Free.
  CONCAT_CloseFile(h);
  EXPECT_EQ(CONCAT_Tell(h), 0);
}

TEST_F(ArchiveTest, OpeningAgainRewindsWithoutDecoding) {
  ASSERT_TRUE(Open(Pack({{"t", TextBytes(5000)}})));
  void* h = CONCAT_OpenFile("t");
  CONCAT_Seek(h, 100, 0);
  MEM_Statistics before = MEM_GetStatistics();
  // The same pointer comes back although the case of the name differs, so the entry found is the
  // one already unpacked.
  EXPECT_EQ(CONCAT_OpenFile("T"), h);
  EXPECT_EQ(CONCAT_Tell(h), 0);
  EXPECT_EQ(MEM_GetStatistics().totalBlocks, before.totalBlocks) << "no new buffer for a second open";
}

TEST_F(ArchiveTest, FreeReleasesEveryUnpackedEntry) {
  // Taken before the archive is opened, so the table has to be released as well as the entries.
  MEM_Statistics before = MEM_GetStatistics();
  ASSERT_TRUE(Open(Pack({{"a", TextBytes(100)}, {"b", {}}, {"c", RandomBytes(10, 2)}})));
  // The empty entry is opened too, since whatever is set up for it must also be released.
  ReadEntry("a"), ReadEntry("b"), ReadEntry("c");
  CONCAT_Free();
  EXPECT_FALSE(CONCAT_IsActive());
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  EXPECT_TRUE(log.contains("Freeing CONCAT!"));
}

TEST_F(ArchiveTest, DisabledArchiveStaysInactive) {
  // With false as the second argument the missing file is no error: the call succeeds and no
  // archive becomes active.
  EXPECT_TRUE(CONCAT_Init("does-not-exist.tdf", false));
  EXPECT_FALSE(CONCAT_IsActive());
  EXPECT_TRUE(log.contains("Initializing Talorvex Data File System"));
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(ArchiveTest, MissingArchiveFileIsReported) {
  EXPECT_FALSE(CONCAT_Init("does-not-exist.tdf", true));
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_NE(log.boxes()[0].text.find("Could not open file: does-not-exist.tdf"), std::string::npos);
}

// Archives whose header or table is wrong: CONCAT_Init fails.
struct BadTable {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* detail;  // the log line that says why, or null
};

std::vector<BadTable> BadTables() {
  Raw longMagic;
  // The text goes on where the terminating zero is expected, so the beginning matches but the
  // magic as a whole does not.
  longMagic.Text(std::string(CONCAT_MAGIC) + "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX").Byte(3).U32(0);
  Raw longName = Raw::Header(1);
  // One character over the limit. The entry is otherwise complete, with a stored size of 4 and an
  // unpacked size of 0, so only the name can be the reason for the refusal.
  longName.Text(std::string(128, 'n')).U32(4).U32(0);
  Raw longest = Raw::Header(1);
  longest.Text(std::string(127, 'n')).U32(4).U32(0);
  return {
      {"empty file", {}, nullptr},
      {"version 2", Raw::Header(0, 2).bytes, nullptr},
      {"magic in lower case", Raw().Text("concat v.3.0 by Qarvo/Talorvex").Byte(3).U32(0).bytes, nullptr},
      {"magic without its zero", longMagic.bytes, nullptr},
      {"no entry count", Raw().Text(CONCAT_MAGIC).Byte(3).bytes, "CONCAT: no entry count"},
      {"huge entry count", Raw::Header(0xFFFFFFFFu).bytes, "CONCAT: 4294967295 entries cannot fit in the file"},
      {"count beyond the entries", Raw::Header(2).Text("a").U32(4).U32(0).bytes,
       "CONCAT: the entry table ends inside a name"},
      {"stored size past the end", Raw::Header(1).Text("a").U32(1000).U32(0).bytes,
       "CONCAT: entry a goes past the end of the file"},
      {"stored size of 4 GB", Raw::Header(1).Text("a").U32(0xFFFFFFFFu).bytes,
       "CONCAT: entry a goes past the end of the file"},
      {"name cut by the end", Raw::Header(1).Text("abc", false).bytes, nullptr},
      {"name of 128 characters", longName.bytes, "CONCAT: entry name longer than 127 characters"},
  };
}

TEST_F(ArchiveTest, DamagedTablesAreRejected) {
  for (const BadTable& bad : BadTables()) {
    // Drops the output of the previous case, so the count of one box below belongs to this archive
    // alone.
    log.clear();
    EXPECT_FALSE(Open(bad.bytes)) << bad.what;
    EXPECT_FALSE(CONCAT_IsActive()) << bad.what;
    ASSERT_EQ(log.boxes().size(), 1u) << bad.what;
    EXPECT_NE(log.boxes()[0].text.find("Invalid Talorvex Data File"), std::string::npos) << bad.what;
    // Cases without a detail are checked only for the general error box.
    if (bad.detail) {
      EXPECT_TRUE(log.contains(bad.detail)) << bad.what;
    }
  }
  // The other side of the limit tested above: the same entry with one character less has to open.
  Raw longest = Raw::Header(1);
  longest.Text(std::string(127, 'n')).U32(4).U32(0);
  EXPECT_TRUE(Open(longest.bytes)) << "127 characters are allowed";
}

// Entries whose data block is wrong: the table opens, the entry does not.
struct BadEntry {
  const char* what;
  std::vector<uint8_t> block;
};

std::vector<BadEntry> BadEntries() {
  std::vector<uint8_t> text = TextBytes(3000);
  std::vector<uint8_t> packed = PACK_EncodeBlock(text, false);
  // The block keeps its announced sizes but loses the last three bytes of compressed data.
  std::vector<uint8_t> cut(packed.begin(), packed.end() - 3);
  std::vector<uint8_t> bigger = packed;
  // Byte 0 is the lowest byte of the unpacked size. 3000 is 0x0BB8, so it goes from B8 to B9 and
  // the size becomes 3001, with no carry into the next byte.
  bigger[0] = static_cast<uint8_t>(bigger[0] + 1);  // U one more than the chunks give
  std::vector<uint8_t> smaller = packed;
  // B8 becomes B7, an unpacked size of 2999.
  smaller[0] = static_cast<uint8_t>(smaller[0] - 1);  // chunks give one byte more than U
  return {
      {"no unpacked size", Raw().Byte(1).Byte(2).bytes},
      {"U of 4 GB", Raw().U32(0xFFFFFFFFu).Byte(0).U32(0).bytes},
      {"U without chunks", Raw().U32(10).bytes},
      {"stored chunk past the block", Raw().U32(10).Byte(0).U32(10).Text("abc", false).bytes},
      {"stored chunk larger than U", Raw().U32(2).Byte(0).U32(3).Text("abc", false).bytes},
      {"compressed chunk longer than 1000000", Raw().U32(10).Byte(1).U32(1000001).bytes},
      {"compressed chunk cut short", cut},
      {"U larger than the chunks give", bigger},
      {"chunks give more than U", smaller},
      {"empty compressed chunks forever", Raw().U32(5).Byte(1).U32(0).Byte(1).U32(0).Byte(1).U32(0).bytes},
  };
}

TEST_F(ArchiveTest, DamagedEntriesFailToOpen) {
  for (const BadEntry& bad : BadEntries()) {
    Raw raw = Raw::Header(2);
    // The stored size matches the block, so the table is in order and the damage shows only when
    // the entry is opened.
    raw.Text("bad").U32(static_cast<uint32_t>(bad.block.size())).Add(bad.block);
    // The smallest entry that still has a chunk: 4 bytes of unpacked size 0, a kind byte and a
    // chunk length of 0, 9 bytes together.
    raw.Text("good").U32(9).U32(0).Byte(0).U32(0);
    log.clear();
    ASSERT_TRUE(Open(raw.bytes)) << bad.what;
    EXPECT_EQ(CONCAT_OpenFile("bad"), nullptr) << bad.what;
    EXPECT_FALSE(log.boxes().empty()) << bad.what;
    EXPECT_TRUE(log.contains("CONCAT: Damaged entry bad")) << bad.what;
    // A damaged entry must not keep the others from opening.
    EXPECT_NE(CONCAT_OpenFile("good"), nullptr) << bad.what;
    CONCAT_Free();
  }
}

TEST_F(ArchiveTest, DescribesEntriesWithoutUnpacking) {
  ASSERT_TRUE(Open(Pack({{"a\\b.txt", TextBytes(777)}})));
  CONCAT_EntryInfo info;
  ASSERT_TRUE(CONCAT_DescribeEntry(0, &info));
  EXPECT_STREQ(info.name, "a\\b.txt");
  // The unpacked size stands in the first 4 bytes of the block, so it can be told without decoding
  // anything.
  EXPECT_EQ(info.unpackedSize, 777u);
  EXPECT_LT(info.storedSize, 777u);
  // With one entry, index 1 is just past the end; the next line tries the other side.
  EXPECT_FALSE(CONCAT_DescribeEntry(1, &info));
  EXPECT_FALSE(CONCAT_DescribeEntry(-1, &info));
}

// What must hold for any damaged archive: CONCAT_Init refuses it with its
// error box, or it opens with a table that fits in the file and every entry
// either fails to open with its error box or delivers exactly its size,
// which its stored bytes can give. Nothing stays allocated afterwards.
void CheckDamagedArchive(bool opened, uint64_t fileSize, LogCapture& log, const std::string& what) {
  SCOPED_TRACE(what);
  if (!opened) {
    EXPECT_FALSE(CONCAT_IsActive());
    ASSERT_EQ(log.boxes().size(), 1u);
    EXPECT_NE(log.boxes()[0].text.find("Invalid Talorvex Data File"), std::string::npos) << log.boxes()[0].text;
    return;
  }
  // An entry takes at least 5 bytes in the table, the zero of an empty name and a 4-byte stored
  // size, so a larger count could not come from this file.
  EXPECT_LE(static_cast<uint64_t>(CONCAT_EntryCount()) * 5, fileSize);
  for (int i = 0; i < CONCAT_EntryCount(); ++i) {
    CONCAT_EntryInfo info;
    // Describing may fail only for a block under 4 bytes, which has no room for its unpacked size.
    ASSERT_TRUE(CONCAT_DescribeEntry(i, &info) || info.storedSize < 4);
    EXPECT_LE(info.storedSize, fileSize);
    // Boxes pile up over the entries, so each one is judged by how many it adds: one on failure,
    // none on success.
    size_t boxes = log.boxes().size();
    void* h = CONCAT_OpenEntry(i);
    if (!h) {
      ASSERT_EQ(log.boxes().size(), boxes + 1);
      EXPECT_NE(log.boxes().back().text.find("CONCAT: Damaged entry"), std::string::npos);
      continue;
    }
    EXPECT_EQ(log.boxes().size(), boxes);
    int size = CONCAT_Size(h);
    ASSERT_GE(size, 0);
    // Every decoded item of at least 9 bits gives at most 17 bytes.
    EXPECT_LE(static_cast<uint64_t>(size), 17 * (static_cast<uint64_t>(info.storedSize) * 8 / 9 + 1));
    // 16 bytes more than the entry has, so the read asks past the end and must stop at the size.
    // The buffer is also not empty when the size is 0.
    std::vector<uint8_t> sink(static_cast<size_t>(size) + 16);
    CONCAT_Read(sink.data(), static_cast<int>(sink.size()), h);
    EXPECT_EQ(CONCAT_Tell(h), size);
    EXPECT_TRUE(CONCAT_Eof(h));
  }
}

TEST_F(ArchiveTest, TruncatedAndMutatedArchivesFailCleanlyOrStayWithinTheirBytes) {
  std::vector<uint8_t> good = Pack({{"texte.txt", TextBytes(4000)}, {"r.bin", RandomBytes(300, 4)}, {"e", {}}});
  // A fixed seed, so the round number in a failure message is enough to produce the same damage
  // again.
  std::mt19937 random(21);
  int refused = 0, damagedEntries = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = good;
    if (round < 200) {
      // The remainder is smaller than the full size, so at least one byte is cut off, and a length
      // of 0 can occur.
      bytes.resize(random() % good.size());
    } else {
      // Overwrites one to four bytes. The new value may equal the old one or fall in harmless
      // data, so some of these archives still read correctly.
      for (int flips = 1 + random() % 4; flips > 0; --flips) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    int64_t blocks = MEM_GetStatistics().currentBlocks;
    log.clear();
    bool opened = Open(bytes);
    refused += !opened;
    CheckDamagedArchive(opened, bytes.size(), log, "round " + std::to_string(round));
    // An archive that opened and still logged a box had at least one entry that failed.
    damagedEntries += opened && !log.boxes().empty();
    CONCAT_Free();
    // Compared in every round, so a block lost on any of the failure paths is tied to the archive
    // that caused it.
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks) << round;
  }
  // Both outcomes occur, so both branches of the check ran.
  EXPECT_GT(refused, 100);
  EXPECT_GT(damagedEntries, 10);
}

// An archive of `count` empty entries with `payload` as entry `at`.
std::vector<uint8_t> ManyEntries(uint32_t count, uint32_t at, const std::vector<uint8_t>& payload) {
  Raw raw = Raw::Header(count);
  for (uint32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "e%07u", i);
    // The stored size assumes a single uncompressed chunk: 4 bytes of unpacked size, 5 of chunk
    // header and the payload. A payload longer than one chunk would make it wrong, and the names
    // after it would be read from the wrong place.
    if (i == at) raw.Text(name).U32(4 + 5 + static_cast<uint32_t>(payload.size())).Add(PACK_EncodeBlock(payload, true));
    else raw.Text(name).U32(4).U32(0);
  }
  return raw.bytes;
}

TEST_F(ArchiveTest, ReadsCostTheSameWhateverTheNumberOfEntriesBefore) {
  // A picture read byte by byte, as the GIF and T3D readers do, from the last
  // of 100000 entries used to search the whole table on every byte.
  const uint32_t count = 100000;
  std::vector<uint8_t> picture = RandomBytes(30000, 3);
  char lastName[16], firstName[16];
  std::snprintf(lastName, sizeof(lastName), "e%07u", count - 1);
  std::snprintf(firstName, sizeof(firstName), "e%07u", 0u);
  auto readAll = [&](const std::vector<uint8_t>& archive, const char* name) {
    // The archive is captured by reference and the name as a pointer, so both must outlive the
    // returned function.
    return [&, name] {
      ASSERT_TRUE(Open(archive));
      void* h = CONCAT_OpenFile(name);
      ASSERT_NE(h, nullptr);
      uint32_t sum = 0;
      // Bytes come back as 0 to 255 and the end as -1, so a byte of 0xFF does not end the loop.
      for (int c = CONCAT_Getc(h); c >= 0; c = CONCAT_Getc(h)) sum += static_cast<uint32_t>(c);
      for (int i = 0; i < 1000; ++i) CONCAT_Seek(h, i, 0), sum += static_cast<uint32_t>(CONCAT_Tell(h) + CONCAT_Size(h));
      // Using the sum keeps the compiler from dropping the reads.
      EXPECT_NE(sum, 0u);
      CONCAT_Free();
    };
  };
  std::vector<uint8_t> last = ManyEntries(count, count - 1, picture), first = ManyEntries(count, 0, picture);
  // Names have a fixed width, so the two archives differ only in where the picture lies. Both runs
  // therefore load a table and a file of the same size.
  ASSERT_EQ(last.size(), first.size());
  // A search through the table on each byte would pass 99999 entries in one case and none in the
  // other, far beyond a factor of 4, which leaves room for noise in the timing.
  EXPECT_LT(CpuTimeRatio(readAll(last, lastName), readAll(first, firstName)), 4.0);
}

TEST_F(ArchiveTest, TheTableTakesMemoryOnlyForEntriesTheFileHolds) {
  // Minimal entries: an empty name and a stored size of 0, five bytes each.
  const uint32_t count = 200000;
  Raw valid = Raw::Header(count);
  for (uint32_t i = 0; i < count; ++i) valid.Text("").U32(0);
  int64_t total = MEM_GetStatistics().totalBytes;
  ASSERT_TRUE(Open(valid.bytes));
  EXPECT_EQ(CONCAT_EntryCount(), static_cast<int>(count));
  // The file is about 1000000 bytes, so the table may take some 10 MB, or 50 bytes an entry.
  EXPECT_LT(MEM_GetStatistics().totalBytes - total, static_cast<int64_t>(10 * valid.bytes.size()));
  CONCAT_Free();

  // The same file claiming more entries than it holds: refused before any table.
  const std::pair<const char*, uint32_t> lies[] = {{"one entry more", count + 1}, {"as many as can fit", 2 * count}};
  for (const auto& [what, claimed] : lies) {
    std::vector<uint8_t> bytes = valid.bytes;
    // The count follows the magic and the version byte, so CONCAT_MAGIC_SIZE has to include the
    // terminating zero. It is replaced in place, lowest byte first.
    for (int i = 0; i < 4; ++i) bytes[CONCAT_MAGIC_SIZE + 1 + i] = static_cast<uint8_t>(claimed >> (8 * i));
    // Room for the count, filled with a name that never ends.
    bytes.resize(bytes.size() + 5 * (claimed - count), 'A');
    total = MEM_GetStatistics().totalBytes;
    log.clear();
    EXPECT_FALSE(Open(bytes)) << what;
    EXPECT_EQ(MEM_GetStatistics().totalBytes, total) << what;
    // One extra entry adds 5 letters, so the file ends inside the name. Twice the count adds
    // 1000000, so the name passes 127 characters first.
    EXPECT_TRUE(log.contains("CONCAT: the entry table ends inside a name") ||
                log.contains("CONCAT: entry name longer than 127 characters")) << what << log.text();
  }
}

}  // namespace
