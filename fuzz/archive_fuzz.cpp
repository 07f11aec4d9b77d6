// Fuzz target: TDF archives. Any file is refused or opens with a table that
// fits in it; every entry fails to open or delivers exactly its size through
// reads, byte reads and seeks; nothing stays allocated after CONCAT_Free.
#include "fuzz/fuzz_support.h"
#include "platform/names.h"
#include "runtime/archive.h"
#include "runtime/mem.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WriteFile("a.tdf", data, size);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  if (CONCAT_Init("a.tdf", true)) {
    FUZZ_Check(static_cast<uint64_t>(CONCAT_EntryCount()) * 5 <= size, "the table fits in the file");
    std::vector<uint8_t> buffer;
    for (int i = 0; i < CONCAT_EntryCount(); ++i) {
      CONCAT_EntryInfo info;
      if (CONCAT_DescribeEntry(i, &info)) FUZZ_Check(info.storedSize <= size, "an entry fits in the file");
      void* h = CONCAT_OpenEntry(i);
      if (!h) continue;
      int length = CONCAT_Size(h);
      FUZZ_Check(length >= 0 && static_cast<uint64_t>(length) <= 17 * (uint64_t{info.storedSize} + 1),
                 "an entry gives no more than its bytes can");
      buffer.assign(static_cast<size_t>(length) + 1, 0);
      CONCAT_Read(buffer.data(), static_cast<int>(buffer.size()), h);
      FUZZ_Check(CONCAT_Tell(h) == length && CONCAT_Eof(h), "a whole read ends at the size");
      FUZZ_Check(CONCAT_Seek(h, -length / 2, 2) && CONCAT_Tell(h) == length - length / 2, "a seek from the end");
      int got = 0;
      while (CONCAT_Getc(h) >= 0) ++got;
      FUZZ_Check(got == length / 2, "byte reads stop at the size");
      // By its name, unless an earlier entry has the same name (ignoring case).
      bool first = true;
      CONCAT_EntryInfo earlier;
      for (int j = 0; j < i && first; ++j) {
        earlier.name = nullptr;
        CONCAT_DescribeEntry(j, &earlier);  // names even an entry whose size is unreadable
        first = !(earlier.name && NAME_EqualIgnoringCase(earlier.name, info.name));
      }
      if (first) FUZZ_Check(CONCAT_OpenFile(info.name) == h, "an entry opens by its name");
      CONCAT_CloseFile(h);
      FUZZ_Check(CONCAT_Tell(h) == 0, "closing rewinds");
    }
  }
  CONCAT_Free();
  FUZZ_Check(MEM_GetStatistics().currentBlocks == blocks, "the archive gives back all it took");
  return 0;
}
