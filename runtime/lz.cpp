// LZ decoder of the TDF archive. LZ_Decode reads whole items from a 64-bit
// bit buffer; near the end of the input it falls back to the bit-by-bit rules
// of the plain LZ_DecodeReference, which the tests compare it with. Once a
// chunk has put out 512 bytes, every ring position holds one of its own last
// 512 bytes, so matches are copied from the output itself (a ring position is
// a distance back) and the ring is filled once at the end.
#include "runtime/lz.h"

#include <cstring>

namespace {

struct State {
  // The ring outlives every chunk and entry: a chunk starts with the ring as the
  // previous decoding left it (all zero at program start).
  uint8_t ring[LZ_RING_SIZE];
};
State g;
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
  // n bits under the end rules of BitReader::Bits. A read that reaches the
  // last bit uses up the whole input, including bytes not yet in the buffer:
  // whoever reads on (DecodeInOutput recounts `left` from the position) must
  // find nothing left.
  int Bits(int n) {
    if (left <= n) {
      left = count = 0;
      buffer = 0;
      position = length;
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
    uint8_t value = source < 0 ? literal : g.ring[(source + i) & kRingMask];
    output[(*produced)++] = value;
    g.ring[*write] = value;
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

namespace {

// Result of the first stretch of LZ_Decode: the output is long enough for the
// second one to take over.
constexpr int kGoOn = -2;
// Room the unchecked loop keeps after the output: its copies write up to 24
// bytes per item, four items per turn.
constexpr int kSlack = 4 * 24;

// One item under the reader's end rules: a literal (source -1) or a match.
// False for the end item.
inline bool ReadItem(FastReader& reader, int* source, int* count, uint8_t* literal) {
  *count = 1;
  *source = -1;
  if (reader.left > LZ_MATCH_BITS) {
    // A whole item fits before the last bit: no end rule can apply.
    if (reader.count < LZ_MATCH_BITS) reader.Refill();
    if (reader.Take(1)) {
      *literal = static_cast<uint8_t>(reader.Take(8));
    } else {
      *source = reader.Take(9);
      *count = reader.Take(4) + LZ_MIN_MATCH;
    }
    return true;
  }
  if (reader.Bit()) {
    *literal = static_cast<uint8_t>(reader.Bits(8));
    return true;
  }
  *source = reader.Bits(9);
  if (*source == 0 && reader.left == 0) return false;
  *count = reader.Bits(4) + LZ_MIN_MATCH;
  return true;
}

// The start of a chunk, through the ring, until the output holds a whole
// ring's worth (from then on every match source lies in the output itself).
// Returns the result of LZ_Decode, or kGoOn.
int DecodeThroughRing(FastReader& reader, uint8_t* output, int capacity, int* produced) {
  int write = LZ_RING_START;
  while (*produced < LZ_RING_SIZE) {
    int count, source;
    uint8_t literal = 0;
    if (!ReadItem(reader, &source, &count, &literal)) return *produced;
    if (capacity - *produced < count) {
      Emit(source, literal, count, output, capacity, produced, &write);
      return -1;
    }
    for (int i = 0; i < count; ++i) {
      uint8_t value = source < 0 ? literal : g.ring[(source + i) & kRingMask];
      output[(*produced)++] = value;
      g.ring[write] = value;
      write = (write + 1) & kRingMask;
    }
  }
  return kGoOn;
}

// Distance back in the output of ring position `source` when `produced` bytes
// are out: the ring's write position is produced + 1, so 1..512 bytes back.
inline int Distance(int produced, int source) { return ((produced - source) & kRingMask) + 1; }

// Copies a match of `count` bytes (2-17) from `distance` back: whole 8-byte
// words when they do not overlap what they write (24 bytes, the extra ones
// overwritten later), else byte by byte.
inline void CopyMatch(uint8_t* out, int distance, int count) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(out, &word, 8);
    std::memcpy(&word, from + 8, 8);
    std::memcpy(out + 8, &word, 8);
    std::memcpy(&word, from + 16, 8);
    std::memcpy(out + 16, &word, 8);
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = from[i];
}

// The rest of the chunk, straight in the output. While 8 input bytes and
// kSlack output bytes remain, four items per refill and no end tests (the
// end item needs the input used up); then the item-by-item rules.
int DecodeInOutput(FastReader& reader, uint8_t* output, int capacity, int* produced) {
  int at = *produced;
  while (reader.length - reader.position >= 8 && capacity - at >= kSlack) {
    uint64_t word;
    std::memcpy(&word, reader.input + reader.position, 8);
    reader.buffer |= __builtin_bswap64(word) >> reader.count;
    reader.position += (63 - reader.count) >> 3;
    reader.count |= 56;
    for (int item = 0; item < 4; ++item) {
      uint32_t top = static_cast<uint32_t>(reader.buffer >> (64 - LZ_MATCH_BITS));
      if (top >> 13) {
        output[at++] = static_cast<uint8_t>(top >> 5);
        reader.buffer <<= LZ_LITERAL_BITS;
        reader.count -= LZ_LITERAL_BITS;
      } else {
        int count = static_cast<int>(top & 15) + LZ_MIN_MATCH;
        CopyMatch(output + at, Distance(at, static_cast<int>(top >> 4) & kRingMask), count);
        at += count;
        reader.buffer <<= LZ_MATCH_BITS;
        reader.count -= LZ_MATCH_BITS;
      }
    }
  }
  reader.left = static_cast<int64_t>(reader.length - reader.position) * 8 + reader.count;
  for (;;) {
    int count, source;
    uint8_t literal = 0;
    if (!ReadItem(reader, &source, &count, &literal)) break;
    bool fits = capacity - at >= count;
    if (!fits) count = capacity - at;
    if (source < 0) {
      if (count > 0) output[at++] = literal;
    } else {
      const uint8_t* from = output + at - Distance(at, source);
      for (int i = 0; i < count; ++i) output[at + i] = from[i];
      at += count;
    }
    if (!fits) {
      *produced = at;
      return -1;
    }
  }
  *produced = at;
  return at;
}

// Leaves the ring as byte-by-byte decoding would: the last 512 bytes out,
// the one written last at ring position `end` (mod 512).
void RingFromOutput(const uint8_t* output, int end) {
  const uint8_t* last = output + end - LZ_RING_SIZE;
  int start = (end + LZ_RING_START) & kRingMask;  // ring position of last[0]
  std::memcpy(g.ring + start, last, static_cast<size_t>(LZ_RING_SIZE - start));
  std::memcpy(g.ring, last + (LZ_RING_SIZE - start), static_cast<size_t>(start));
}

}  // namespace

// The output is not cleared first: every byte up to the capacity is either
// decoded or, after a successful end, cleared then.
int LZ_Decode(const uint8_t* input, int inputLength, uint8_t* output, int capacity) {
  int length = inputLength < 0 ? 0 : inputLength;
  FastReader reader{input, length, 0, 0, 0, static_cast<int64_t>(length) * 8};
  int produced = 0;
  int result = DecodeThroughRing(reader, output, capacity, &produced);
  if (result == kGoOn) {
    result = DecodeInOutput(reader, output, capacity, &produced);
    RingFromOutput(output, produced);
  }
  if (result >= 0 && capacity > produced) std::memset(output + produced, 0, static_cast<size_t>(capacity - produced));
  return result;
}

uint8_t* LZ_Ring() { return g.ring; }
