// LZ decoder of the TDF archive. LZ_Decode reads whole items from a 64-bit
// bit buffer; near the end of the input it falls back to the bit-by-bit rules
// of the plain LZ_DecodeReference, which the tests compare it with.
#include "runtime/lz.h"

#include <cstring>

namespace {

// The ring outlives every chunk and entry: a chunk starts with the ring as the
// previous decoding left it (all zero at program start).
uint8_t ring[LZ_RING_SIZE];
constexpr int kRingMask = LZ_RING_SIZE - 1;

// Bit-by-bit reader over one compressed chunk, exactly as the format says.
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

// The same rules over a 64-bit buffer: `left` counts the bits not yet used,
// so a read of n bits with n or fewer left gives 0 and uses them all up.
struct FastReader {
  const uint8_t* input;
  int length;
  int position;
  uint64_t buffer;  // unread bits, the next one in the top place
  int count;        // bits in `buffer`
  int64_t left;     // bits not yet used, in the buffer and after it

  // Tops the buffer up with whole bytes while they fit.
  void Refill() {
    while (count <= 56 && position < length) {
      buffer |= static_cast<uint64_t>(input[position++]) << (56 - count);
      count += 8;
    }
  }
  // n bits (1-9) that are known to be in the buffer.
  int Take(int n) {
    int value = static_cast<int>(buffer >> (64 - n));
    buffer <<= n;
    count -= n;
    left -= n;
    return value;
  }
  // One bit; 0 when none is left.
  int Bit() {
    if (left == 0) return 0;
    if (count == 0) Refill();
    return Take(1);
  }
  // n bits under the end rules of BitReader::Bits.
  int Bits(int n) {
    if (left <= n) {
      left = count = 0;
      return 0;
    }
    if (count < n) Refill();
    return Take(n);
  }
};

// Copies `count` bytes of an item to the output and the ring; false (after
// filling the capacity) when they do not fit.
inline bool Emit(int source, uint8_t literal, int count, uint8_t* output, int capacity, int* produced,
                 int* write) {
  for (int i = 0; i < count; ++i) {
    if (*produced >= capacity) return false;
    uint8_t value = source < 0 ? literal : ring[(source + i) & kRingMask];
    output[(*produced)++] = value;
    ring[*write] = value;
    *write = (*write + 1) & kRingMask;
  }
  return true;
}

}  // namespace

int LZ_DecodeReference(const uint8_t* input, int inputLength, uint8_t* output, int capacity) {
  if (capacity > 0) std::memset(output, 0, static_cast<size_t>(capacity));
  BitReader reader{input, inputLength < 0 ? 0 : inputLength, 0, 0, 0};
  int produced = 0, write = LZ_RING_START;
  for (;;) {
    int count = 1, source = -1;
    uint8_t literal = 0;
    if (reader.Bit()) {
      literal = static_cast<uint8_t>(reader.Bits(8));
    } else {
      source = reader.Bits(9);
      if (source == 0 && reader.Exhausted()) return produced;
      count = reader.Bits(4) + LZ_MIN_MATCH;
    }
    if (!Emit(source, literal, count, output, capacity, &produced, &write)) return -1;
  }
}

int LZ_Decode(const uint8_t* input, int inputLength, uint8_t* output, int capacity) {
  if (capacity > 0) std::memset(output, 0, static_cast<size_t>(capacity));
  int length = inputLength < 0 ? 0 : inputLength;
  FastReader reader{input, length, 0, 0, 0, static_cast<int64_t>(length) * 8};
  int produced = 0, write = LZ_RING_START;
  for (;;) {
    int count = 1, source = -1;
    uint8_t literal = 0;
    if (reader.left > LZ_MATCH_BITS) {
      // A whole item fits before the last bit: no end rule can apply.
      if (reader.count < LZ_MATCH_BITS) reader.Refill();
      if (reader.Take(1)) {
        literal = static_cast<uint8_t>(reader.Take(8));
      } else {
        source = reader.Take(9);
        count = reader.Take(4) + LZ_MIN_MATCH;
      }
    } else if (reader.Bit()) {
      literal = static_cast<uint8_t>(reader.Bits(8));
    } else {
      source = reader.Bits(9);
      if (source == 0 && reader.left == 0) return produced;
      count = reader.Bits(4) + LZ_MIN_MATCH;
    }
    if (capacity - produced < count) {
      Emit(source, literal, count, output, capacity, &produced, &write);
      return -1;
    }
    if (source < 0) {
      output[produced++] = literal;
      ring[write] = literal;
      write = (write + 1) & kRingMask;
      continue;
    }
    for (int i = 0; i < count; ++i) {
      uint8_t value = ring[(source + i) & kRingMask];
      output[produced++] = value;
      ring[write] = value;
      write = (write + 1) & kRingMask;
    }
  }
}

uint8_t* LZ_Ring() { return ring; }
