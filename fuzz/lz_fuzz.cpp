// Fuzz target: the LZ decoder of the archive's chunks against its plain
// reference. Input: two bytes of output capacity, one byte that seeds the
// shared ring, then the compressed stream. Both decoders start from the same
// ring and must give the same result, the same output and the same ring.
#include "fuzz/fuzz_support.h"
#include "runtime/lz.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  int capacity = data[0] | data[1] << 8;
  uint8_t start[LZ_RING_SIZE];
  for (int i = 0; i < LZ_RING_SIZE; ++i) start[i] = static_cast<uint8_t>(data[2] == 0 ? 0 : i * data[2] + (i >> 3));
  const uint8_t* input = data + 3;
  int length = static_cast<int>(size - 3);

  // Guard bytes after the capacity catch a write past it.
  std::vector<uint8_t> fast(static_cast<size_t>(capacity) + 16, 0xA5), plain(fast);
  std::memcpy(LZ_Ring(), start, LZ_RING_SIZE);
  int fastCount = LZ_Decode(input, length, fast.data(), capacity);
  std::vector<uint8_t> fastRing(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE);
  std::memcpy(LZ_Ring(), start, LZ_RING_SIZE);
  int plainCount = LZ_DecodeReference(input, length, plain.data(), capacity);

  FUZZ_Check(fastCount == plainCount, "both decoders give the same count");
  FUZZ_Check(fastCount >= -1 && fastCount <= capacity, "the count is -1 or within the capacity");
  FUZZ_Check(fast == plain, "both decoders write the same bytes");
  FUZZ_Check(std::memcmp(fastRing.data(), LZ_Ring(), LZ_RING_SIZE) == 0, "both leave the same ring");
  for (int i = 0; i < 16; ++i) FUZZ_Check(fast[static_cast<size_t>(capacity) + i] == 0xA5, "nothing past the capacity");
  return 0;
}
