// Memory manager: alignment, header, statistics, foreign blocks.
#include "runtime/log.h"
#include "runtime/mem.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// MEM_HEADER_SIZE works out at 13: the five marker bytes sit at p - 13 and the raw heap pointer in
// the eight bytes right before p. Rounding up to 64 adds 0 to 63 bytes more, so the caller's
// address lies 13 to 76 bytes into the raw block.
TEST(Mem, BlocksAreAlignedAndMarked) {
  for (uint32_t size : {1u, 7u, 64u, 1000u, 123457u}) {
    auto* p = static_cast<unsigned char*>(GetMem(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(std::memcmp(p - MEM_HEADER_SIZE, "DoRuN", 5), 0);
    void* raw;
    std::memcpy(&raw, p - 8, sizeof(raw));
    uintptr_t front = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(raw);
    EXPECT_GE(front, MEM_HEADER_SIZE);
    EXPECT_LE(front, MEM_HEADER_SIZE + 63);
    EXPECT_GE(malloc_usable_size(raw), front + size);  // the whole request fits behind
    // Writing the whole request must leave the header in front of p intact, because FreeMem runs
    // on this block next.
    std::memset(p, 0xAB, size);
    FreeMem(p);
  }
}

// The 13 header bytes are added first and the sum is then rounded up to a multiple of 64. 691 + 13
// = 704 = 64 * 11 fits exactly; one byte later, 705 has to go up to 768. A raw address that is
// itself aligned still moves on, 640 to 704, since the header needs room.
TEST(Mem, CallerAddressIsTheFirstAlignedOneAfterTheHeader) {
  // A raw block 51 bytes past a multiple of 64: raw + 13 is already aligned.
  EXPECT_EQ(MEM_CallerAddress(64 * 10 + 51), 64u * 11);
  EXPECT_EQ(MEM_CallerAddress(64 * 10 + 52), 64u * 12);
  EXPECT_EQ(MEM_CallerAddress(64 * 10), 64u * 11);
}

TEST(Mem, StatisticsTrackCurrentAndPeaks) {
  // The counters are shared by the whole process, so the checks compare differences with this
  // snapshot instead of absolute values.
  MEM_Statistics before = MEM_GetStatistics();
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(GetMem(100));
  MEM_Statistics during = MEM_GetStatistics();
  for (void* p : blocks) FreeMem(p);
  MEM_Statistics after = MEM_GetStatistics();
  EXPECT_EQ(during.currentBlocks - before.currentBlocks, 5);
  EXPECT_EQ(during.totalBlocks - before.totalBlocks, 5);
  // Each block counts with its overhead, 13 header bytes plus 64 for alignment, not just the 100
  // bytes asked for.
  EXPECT_GE(during.currentBytes - before.currentBytes, 5 * (100 + 77));
  EXPECT_GE(during.peakBlocks, during.currentBlocks);
  EXPECT_EQ(after.currentBlocks, before.currentBlocks);
  EXPECT_EQ(after.currentBytes, before.currentBytes);
  // Freeing lowers the current figures but leaves the peak where it was.
  EXPECT_EQ(after.peakBytes, during.peakBytes);
}

TEST(Mem, ReportShowsWhatIsNotFreed) {
  LOG_Init(false, "log.txt");
  MEM_Statistics base = MEM_GetStatistics();
  void* kept = GetMem(10);
  LogCapture capture;
  MemReport();
  // Taken while `kept` is still held, so the expected line includes this block as well as whatever
  // earlier tests left in the counters.
  MEM_Statistics now = MEM_GetStatistics();
  ASSERT_EQ(capture.lines().size(), 3u);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "Mem Not Freed       [%4lld pointers]= %8lld bytes\n",
                static_cast<long long>(now.currentBlocks), static_cast<long long>(now.currentBytes));
  EXPECT_NE(capture.lines()[2].find(expected), std::string::npos) << capture.lines()[2];
  EXPECT_EQ(now.currentBlocks, base.currentBlocks + 1);
  EXPECT_NE(capture.lines()[0].find("Total Mem Allocated ["), std::string::npos);
  EXPECT_NE(capture.lines()[1].find("Max Mem Allocated   ["), std::string::npos);
  FreeMem(kept);
}

TEST(Mem, ZeroSizeAndNullAreErrorsThatChangeNoCounter) {
  LogCapture capture;
  MEM_Statistics before = MEM_GetStatistics();
  EXPECT_EQ(GetMem(0), nullptr);
  FreeMem(nullptr);
  MEM_Statistics after = MEM_GetStatistics();
  // Compares the whole structure at once, so a change in any counter, current, total or peak,
  // shows up.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "ERROR - GetMem with size=0 \n");
  EXPECT_EQ(capture.boxes()[1].text, "ERROR - Freeing NULL pointer? \n");
}

TEST(Mem, ForeignHeapBlockIsLoggedAndFreed) {
  // malloc gives 16-byte alignment: 32 and 64 are missed unless by chance.
  void* foreign = std::malloc(40);
  uintptr_t address = reinterpret_cast<uintptr_t>(foreign);
  LogCapture capture;
  MEM_Statistics before = MEM_GetStatistics();
  FreeMem(foreign);
  MEM_Statistics after = MEM_GetStatistics();
  // This line is expected for every foreign block; the others depend on the address malloc
  // returned. An address that is 48 modulo 64 passes 8 and 16 but misses 32 and 64, which makes
  // three lines in all.
  std::vector<std::string> expected = {"Free d'un punter no alineat by Dorun"};
  if (address % 8) expected.push_back("Punter no alineat a 8");
  if (address % 16) expected.push_back("Punter no alineat a 16");
  if (address % 32) expected.push_back("Punter no alineat a 32");
  if (address % 64) expected.push_back("Punter no alineat a 64");
  ASSERT_EQ(capture.lines().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(capture.lines()[i].find(expected[i]), std::string::npos) << capture.lines()[i];
  // The block was never counted when it was allocated, yet freeing it takes one off, so the count
  // stays one lower for later tests in the same process.
  EXPECT_EQ(after.currentBlocks, before.currentBlocks - 1);
  EXPECT_TRUE(capture.boxes().empty());
}

// The argument is the number of calls that still succeed. With 4, calls 0 to 3 return memory, call
// 4 returns null with one error box, and calls 5 and 6 succeed again because the failure disarms
// itself.
TEST(Mem, InjectedFailureHitsExactlyTheCountedCallOnce) {
  for (int32_t successes : {0, 1, 4}) {
    LogCapture capture;
    MEM_FailAfter(successes);
    std::vector<void*> got;
    for (int i = 0; i < 7; ++i) got.push_back(GetMem(32));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i] == nullptr, i == successes) << successes << " " << i;
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_NE(capture.boxes()[0].text.find("Getting mem for size 32"), std::string::npos);
    // The failed call left a null in the list, and FreeMem reports null as an error, so it is
    // skipped.
    for (void* p : got)
      if (p) FreeMem(p);
  }
  MEM_FailAfter(2);
  MEM_FailAfter(-1);  // switched off again before it fired
  // Four calls go past the two successes armed above; without the switch-off the third would
  // return null.
  for (int i = 0; i < 4; ++i) {
    void* p = GetMem(8);
    EXPECT_NE(p, nullptr);
    FreeMem(p);
  }
}

}  // namespace
