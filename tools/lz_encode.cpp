// LZ encoder: longest matches found through hash chains of byte pairs, then an
// optimal parse (literals cost 9 bits, matches 14 bits whatever their length).
#include "tools/lz_encode.h"
#include "runtime/lz.h"

#include <algorithm>

namespace {

constexpr size_t kMaxDistance = LZ_RING_SIZE - 1;  // the source must still be in the ring
constexpr int kMaxCandidates = 256;                 // chain steps per position

// Writes bits from the most significant place of each byte down.
class BitWriter {
 public:
  // Appends the low `count` bits of value, highest first.
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  // The bytes written (the last one padded with zeros).
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte (0: a new byte is needed)
};

struct Match {
  uint32_t length;  // 0 or 1: none
  uint32_t source;  // index in the chunk's data
};

// Longest match at every position, from the sources at most 511 bytes back.
std::vector<Match> FindMatches(const uint8_t* data, size_t length) {
  std::vector<Match> matches(length, Match{0, 0});
  std::vector<int64_t> head(65536, -1), previous(length, -1);
  for (size_t k = 0; k + 1 < length; ++k) {
    uint32_t pair = data[k] << 8 | data[k + 1];
    size_t limit = std::min<size_t>(LZ_MAX_MATCH, length - k);
    int steps = 0;
    for (int64_t s = head[pair]; s >= 0 && k - s <= kMaxDistance && steps < kMaxCandidates;
         s = previous[s], ++steps) {
      size_t run = 2;
      while (run < limit && data[s + run] == data[k + run]) ++run;
      if (run > matches[k].length) matches[k] = Match{static_cast<uint32_t>(run), static_cast<uint32_t>(s)};
      if (run == limit) break;
    }
    previous[k] = head[pair];
    head[pair] = static_cast<int64_t>(k);
  }
  return matches;
}

}  // namespace

std::vector<uint8_t> LZ_Encode(const uint8_t* data, size_t length) {
  std::vector<Match> matches = FindMatches(data, length);
  // cost[k]: fewest bits for the data from k on; step[k]: 1 literal, else match length.
  std::vector<uint64_t> cost(length + 1, 0);
  std::vector<uint32_t> step(length + 1, 1);
  for (size_t k = length; k-- > 0;) {
    cost[k] = LZ_LITERAL_BITS + cost[k + 1];
    step[k] = 1;
    for (uint32_t run = LZ_MIN_MATCH; run <= matches[k].length; ++run) {
      if (LZ_MATCH_BITS + cost[k + run] < cost[k]) {
        cost[k] = LZ_MATCH_BITS + cost[k + run];
        step[k] = run;
      }
    }
  }
  BitWriter writer;
  for (size_t k = 0; k < length; k += step[k]) {
    if (step[k] == 1) {
      writer.Put(1, 1);
      writer.Put(data[k], 8);
    } else {
      uint32_t ring = (LZ_RING_START + matches[k].source) & (LZ_RING_SIZE - 1);
      writer.Put(0, 1);
      writer.Put(ring, 9);
      writer.Put(step[k] - LZ_MIN_MATCH, 4);
    }
  }
  // End item: a match flag whose ring position the input cannot complete (the
  // rest of the byte stays zero), so the decoder reads position 0 with the
  // input used up. No real item ever ends on the input's last bit.
  writer.Put(0, 1);
  return writer.Take();
}
