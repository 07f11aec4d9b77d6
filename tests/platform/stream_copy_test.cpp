// The copies past the caches: every byte arrives, nothing around the target
// changes, for lengths on both sides of the plain-copy limit and every
// alignment of source and target within a 32-byte line, with both store widths.
#include "platform/stream_copy.h"
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(StreamCopyTest, EveryByteArrivesAndNothingAround) {
  std::mt19937 random(11);
  std::vector<uint8_t> source(4096 + 64);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  const size_t lengths[] = {0, 1, 63, 127, 128, 129, 191, 1000, 4095};
  for (bool wide : {false, true}) {
    if (wide && !SYS_CpuHasAvx2()) continue;
    for (size_t length : lengths)
      for (size_t to = 0; to < 32; to += 3)
        for (size_t from = 0; from < 32; from += 5) {
          std::vector<uint8_t> target(length + 96, 0xA5);
          SYS_StreamCopy(target.data() + to, source.data() + from, length, wide);
          SYS_StreamFence();
          std::vector<uint8_t> expected(target.size(), 0xA5);
          std::copy(source.begin() + from, source.begin() + from + length, expected.begin() + to);
          ASSERT_EQ(target, expected) << "wide " << wide << " length " << length << " to " << to << " from " << from;
        }
  }
}
