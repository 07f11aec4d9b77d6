// LZ decoder of the TDF archive.
#include "runtime/lz.h"

#include <cstring>

namespace {

// The ring outlives every chunk and entry: a chunk starts with the ring as the
// previous decoding left it (all zero at program start).
uint8_t ring[LZ_RING_SIZE];

// Bit reader over one compressed chunk.
struct BitReader {
  const uint8_t* input;
  int length;
  int position;     // next byte to take
  int current;      // byte being read
  int bitsLeft;     // unused bits of `current`

  // True once every bit of the input has been used.
  bool Exhausted() const { return position >= length && bitsLeft == 0; }

  // One bit; 0 when no byte is left.
  int Bit() {
    if (bitsLeft == 0) {
      if (position >= length) return 0;
      current = input[position++];
      bitsLeft = 8;
    }
    --bitsLeft;
    return (current >> bitsLeft) & 1;
  }

  // `count` bits, first read in the highest place. Gives 0 when a byte is
  // needed and none is left, or when the read used the input's last bit.
  int Bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (bitsLeft == 0 && position >= length) return 0;
      value = (value << 1) | Bit();
    }
    return Exhausted() ? 0 : value;
  }
};

}  // namespace

int LZ_Decode(const uint8_t* input, int inputLength, uint8_t* output, int capacity) {
  if (capacity > 0) std::memset(output, 0, static_cast<size_t>(capacity));
  BitReader reader{input, inputLength < 0 ? 0 : inputLength, 0, 0, 0};
  int produced = 0;
  int write = LZ_RING_START;
  for (;;) {
    int count = 1;
    int source = -1;
    uint8_t literal = 0;
    if (reader.Bit()) {
      literal = static_cast<uint8_t>(reader.Bits(8));
    } else {
      source = reader.Bits(9);
      if (source == 0 && reader.Exhausted()) return produced;
      count = reader.Bits(4) + LZ_MIN_MATCH;
    }
    for (int i = 0; i < count; ++i) {
      if (produced >= capacity) return -1;
      uint8_t value = source < 0 ? literal : ring[(source + i) & (LZ_RING_SIZE - 1)];
      output[produced++] = value;
      ring[write] = value;
      write = (write + 1) & (LZ_RING_SIZE - 1);
    }
  }
}
