// LZ decoder: hand-made streams, the end item, capacity limits, and round
// trips through our encoder whatever the shared ring held before.
#include "runtime/lz.h"
#include "tools/lz_encode.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a bit stream most significant bit first.
struct Bits {
  std::vector<uint8_t> bytes;
  int used = 0;
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
      used = (used + 1) & 7;
    }
  }
  void Literal(uint8_t c) { Put(1, 1), Put(c, 8); }
  void Match(uint32_t ring, uint32_t n) { Put(0, 1), Put(ring, 9), Put(n, 4); }
};

std::vector<uint8_t> Decode(const std::vector<uint8_t>& in, int capacity, int* produced) {
  std::vector<uint8_t> out(static_cast<size_t>(capacity) + 16, 0xEE);  // guard bytes after the capacity
  *produced = LZ_Decode(in.data(), static_cast<int>(in.size()), out.data(), capacity);
  for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past capacity";
  return out;
}

// Scrambles the process-wide ring by decoding a chunk of random literals.
void ScrambleRing(uint32_t seed) {
  std::mt19937 random(seed);
  Bits bits;
  for (int i = 0; i < 600; ++i) bits.Literal(static_cast<uint8_t>(random()));
  bits.Put(0, 1);
  std::vector<uint8_t> out(600);
  ASSERT_EQ(LZ_Decode(bits.bytes.data(), static_cast<int>(bits.bytes.size()), out.data(), 600), 600);
}

TEST(LzDecode, ThreeLiteralsAndAMatchAtRingPositionOne) {
  Bits bits;
  bits.Literal('a'), bits.Literal('b'), bits.Literal('c');
  bits.Match(1, 0);
  bits.Put(0, 1);  // end item: match flag, then the input runs out
  int produced = 0;
  auto out = Decode(bits.bytes, 5, &produced);
  ASSERT_EQ(produced, 5);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "abcab");
}

TEST(LzDecode, OverlappingMatchRepeatsWhatItJustWrote) {
  Bits bits;
  bits.Literal('x');
  bits.Match(1, 15);  // 17 bytes from ring position 1, which it keeps writing
  bits.Put(0, 1);
  int produced = 0;
  auto out = Decode(bits.bytes, 18, &produced);
  ASSERT_EQ(produced, 18);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 18), std::string(18, 'x'));
}

TEST(LzDecode, EmptyInputIsAnEmptyStream) {
  int produced = -2;
  Decode({}, 8, &produced);
  EXPECT_EQ(produced, 0);
  Decode({0x00}, 8, &produced);
  EXPECT_EQ(produced, 0);
}

TEST(LzDecode, FillsTheCapacityWithZerosFirst) {
  Bits bits;
  bits.Literal('q');
  bits.Put(0, 1);
  int produced = 0;
  auto out = Decode(bits.bytes, 6, &produced);
  ASSERT_EQ(produced, 1);
  EXPECT_EQ(out[0], 'q');
  for (int i = 1; i < 6; ++i) EXPECT_EQ(out[i], 0);
}

TEST(LzDecode, MoreThanTheCapacityFails) {
  Bits bits;
  for (char c : std::string("abcdef")) bits.Literal(static_cast<uint8_t>(c));
  bits.Put(0, 1);
  int produced = 0;
  Decode(bits.bytes, 5, &produced);
  EXPECT_EQ(produced, -1);
  Decode(bits.bytes, 0, &produced);
  EXPECT_EQ(produced, -1);
}

TEST(LzDecode, RealMatchAtRingPositionZeroInTheMiddleIsCopied) {
  // 512 literals fill ring positions 1..511 and then 0; the match reads position 0
  // (the 512th byte), writes it over position 1 and reads that back.
  Bits bits;
  for (int i = 0; i < 512; ++i) bits.Literal(static_cast<uint8_t>(i * 7));
  bits.Match(0, 0);
  bits.Literal('z');
  bits.Put(0, 1);
  int produced = 0;
  auto out = Decode(bits.bytes, 600, &produced);
  ASSERT_EQ(produced, 515);
  EXPECT_EQ(out[512], static_cast<uint8_t>(511 * 7));
  EXPECT_EQ(out[513], static_cast<uint8_t>(511 * 7));
  EXPECT_EQ(out[514], 'z');
}

TEST(LzDecode, ALiteralCutByTheEndOfInputGivesZero) {
  Bits bits;
  bits.Literal('a');
  bits.Put(1, 1);  // a literal flag with no byte after it
  while (bits.used) bits.Put(1, 1);
  int produced = 0;
  auto out = Decode(bits.bytes, 8, &produced);
  // The multi-bit read that runs out gives 0; the stream then ends.
  ASSERT_EQ(produced, 2);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0);
}

class LzRoundTrip : public ::testing::TestWithParam<std::string> {};

std::vector<uint8_t> Sample(const std::string& kind) {
  std::mt19937 random(7);
  std::vector<uint8_t> data;
  if (kind == "empty") return data;
  if (kind == "one") return {42};
  if (kind == "zeros") return std::vector<uint8_t>(70000, 0);
  if (kind == "random") {
    for (int i = 0; i < 50000; ++i) data.push_back(static_cast<uint8_t>(random()));
    return data;
  }
  if (kind == "text") {
    const char* words[] = {"tavolen ", "dunor ", "GUIO_InsertLayer(", "0.5,", "scroll\n", "lletres "};
    while (data.size() < 120000) {
      const char* w = words[random() % 6];
      data.insert(data.end(), w, w + std::char_traits<char>::length(w));
    }
    return data;
  }
  // "mixed": runs, copies from far back and noise.
  while (data.size() < 90000) {
    uint32_t pick = random() % 3;
    if (pick == 0) data.insert(data.end(), random() % 40, static_cast<uint8_t>(random()));
    if (pick == 1 && data.size() > 600) {
      size_t from = data.size() - 1 - random() % 600, n = random() % 30;
      for (size_t i = 0; i < n; ++i) data.push_back(data[from + i]);
    }
    if (pick == 2) data.push_back(static_cast<uint8_t>(random()));
  }
  return data;
}

TEST_P(LzRoundTrip, DecodesToTheInputWhateverTheRingHeld) {
  std::vector<uint8_t> data = Sample(GetParam());
  std::vector<uint8_t> packed = LZ_Encode(data.data(), data.size());
  for (uint32_t seed : {1u, 2u}) {
    ScrambleRing(seed);
    std::vector<uint8_t> out(data.size() + 1);
    int produced = LZ_Decode(packed.data(), static_cast<int>(packed.size()), out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(produced, static_cast<int>(data.size()));
    out.resize(data.size());
    EXPECT_TRUE(out == data);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, LzRoundTrip, ::testing::Values("empty", "one", "zeros", "random", "text", "mixed"),
                         [](const auto& info) { return CaseName(info.param); });

TEST(LzEncode, EveryLengthEndsCleanly) {
  // Streams of every length modulo 8 bits: the end item must always be read as the end.
  std::mt19937 random(3);
  for (int length = 0; length < 300; ++length) {
    std::vector<uint8_t> data(static_cast<size_t>(length));
    for (auto& b : data) b = static_cast<uint8_t>(random() % 3);
    std::vector<uint8_t> packed = LZ_Encode(data.data(), data.size());
    std::vector<uint8_t> out(data.size() + 40);
    ASSERT_EQ(LZ_Decode(packed.data(), static_cast<int>(packed.size()), out.data(), static_cast<int>(out.size())),
              length);
    out.resize(data.size());
    ASSERT_TRUE(out == data) << length;
  }
}

TEST(LzEncode, CompressesRepetitiveData) {
  std::vector<uint8_t> zeros(100000, 0);
  EXPECT_LT(LZ_Encode(zeros.data(), zeros.size()).size(), zeros.size() / 8);
}

TEST(LzDecode, RandomAndTruncatedStreamsStayInBounds) {
  std::mt19937 random(11);
  std::vector<uint8_t> text = Sample("text");
  std::vector<uint8_t> packed = LZ_Encode(text.data(), 5000);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> in;
    if (round % 2) {
      in.assign(packed.begin(), packed.begin() + random() % packed.size());
      if (!in.empty()) in[random() % in.size()] ^= static_cast<uint8_t>(1 << (random() % 8));
    } else {
      in.resize(random() % 64);
      for (auto& b : in) b = static_cast<uint8_t>(random());
    }
    int capacity = static_cast<int>(random() % 300);
    int produced = 0;
    Decode(in, capacity, &produced);
    ASSERT_TRUE(produced == -1 || (produced >= 0 && produced <= capacity));
  }
}

// The fast decoder must agree with the bit-by-bit reference in the result,
// every output byte up to the capacity (the buffers start with other bytes,
// so the clearing of what is not decoded counts too) and the ring it leaves,
// for valid and broken streams, short and long, with capacities that stop a
// chunk anywhere.
TEST(LzDecode, AgreesWithTheReference) {
  std::mt19937 random(29);
  std::vector<uint8_t> text = Sample("text"), mixed = Sample("mixed");
  std::vector<uint8_t> packed = LZ_Encode(text.data(), 20000), packedMixed = LZ_Encode(mixed.data(), 30000);
  for (int round = 0; round < 4000; ++round) {
    const std::vector<uint8_t>& source = round % 2 ? packed : packedMixed;
    std::vector<uint8_t> in;
    switch (round % 5) {
      case 0: in = source; break;
      case 1: in.assign(source.begin(), source.begin() + random() % source.size()); break;
      case 2:
        in = source;
        for (int flips = 1 + random() % 8; flips > 0; --flips) in[random() % in.size()] ^= static_cast<uint8_t>(random());
        break;
      case 3:
        in.resize(random() % 40);
        for (auto& b : in) b = static_cast<uint8_t>(random());
        break;
      default:
        // Random items, many of them matches close behind (overlapping copies).
        in.resize(100 + random() % 3000);
        for (auto& b : in) b = static_cast<uint8_t>(random() & (random() % 3 ? 0x1F : 0xFF));
    }
    int full = round % 2 ? 20000 : 30000;
    int capacities[] = {40000, static_cast<int>(random() % 400), full, full - 1 - static_cast<int>(random() % 100),
                        static_cast<int>(random() % 2000)};
    int capacity = capacities[(round / 5) % 5];
    std::vector<uint8_t> ringBefore(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE);
    std::vector<uint8_t> fast(static_cast<size_t>(capacity) + 1, 0xA5), plain(static_cast<size_t>(capacity) + 1, 0x5A);
    int fastResult = LZ_Decode(in.data(), static_cast<int>(in.size()), fast.data(), capacity);
    std::vector<uint8_t> ringFast(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE);
    std::copy(ringBefore.begin(), ringBefore.end(), LZ_Ring());
    int plainResult = LZ_DecodeReference(in.data(), static_cast<int>(in.size()), plain.data(), capacity);
    ASSERT_EQ(fastResult, plainResult) << "round " << round;
    ASSERT_TRUE(std::equal(fast.begin(), fast.end() - 1, plain.begin())) << "round " << round;
    ASSERT_EQ(fast.back(), 0xA5) << "wrote past the capacity, round " << round;
    ASSERT_TRUE(std::equal(ringFast.begin(), ringFast.end(), LZ_Ring())) << "round " << round;
  }
}

}  // namespace

namespace {

// Decodes `in` with both decoders from the same ring; fails the test on the
// first difference in the result, the bytes up to the capacity or the ring.
void ExpectBothDecodersAgree(const std::vector<uint8_t>& in, int capacity, const std::string& what) {
  std::vector<uint8_t> ringBefore(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE);
  std::vector<uint8_t> fast(static_cast<size_t>(capacity) + 1, 0xA5), plain(static_cast<size_t>(capacity) + 1, 0x5A);
  int fastResult = LZ_Decode(in.data(), static_cast<int>(in.size()), fast.data(), capacity);
  std::vector<uint8_t> ringFast(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE);
  std::copy(ringBefore.begin(), ringBefore.end(), LZ_Ring());
  int plainResult = LZ_DecodeReference(in.data(), static_cast<int>(in.size()), plain.data(), capacity);
  ASSERT_EQ(fastResult, plainResult) << what;
  ASSERT_TRUE(std::equal(fast.begin(), fast.end() - 1, plain.begin())) << what;
  ASSERT_EQ(fast.back(), 0xA5) << "wrote past the capacity, " << what;
  ASSERT_TRUE(std::equal(ringFast.begin(), ringFast.end(), LZ_Ring())) << what;
}

}  // namespace

// The fast decoder hands over from the ring to the output once 512 bytes are
// out; a stream whose last literal ends exactly on the input's last bit right
// there (with bytes the fast reader had not yet buffered) once gave one byte
// more than the reference. Streams of items that put out exactly 505-520
// bytes, the last item a literal or a match, then no tail, a tail that keeps
// the stream's end on a byte boundary, or 1-23 loose bits, at capacities just
// around what they produce.
TEST(LzDecode, AgreesWithTheReferenceAroundTheRingsEnd) {
  std::mt19937 random(512);
  for (int round = 0; round < 20000; ++round) {
    Bits bits;
    int total = 505 + static_cast<int>(random() % 16), produced = 0;
    int bitCount = 0;
    while (produced < total) {
      int room = total - produced;
      if (room < LZ_MIN_MATCH || random() % 3) {
        bits.Literal(static_cast<uint8_t>(random()));
        produced += 1;
        bitCount += LZ_LITERAL_BITS;
      } else {
        int count = LZ_MIN_MATCH + static_cast<int>(random() % std::min(16, room - 1));
        bits.Match(random() % LZ_RING_SIZE, static_cast<uint32_t>(count - LZ_MIN_MATCH));
        produced += count;
        bitCount += LZ_MATCH_BITS;
      }
    }
    int tail = 0;
    switch (round % 3) {
      case 0: break;
      case 1: tail = (8 - bitCount % 8) % 8 + 8 * static_cast<int>(random() % 2); break;
      default: tail = 1 + static_cast<int>(random() % 23);
    }
    bits.Put(random() | (random() % 2 ? 0x800000u : 0u), tail);
    int capacities[] = {produced - 1, produced, produced + 1, 2000};
    int capacity = capacities[(round / 3) % 4];
    ExpectBothDecodersAgree(bits.bytes, capacity, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// The stream the fuzzer found (kept in fuzz/regressions/fuzz_lz as well): a
// literal cut at output byte 512 with a byte left unread.
TEST(LzDecode, LiteralCutAtTheRingsEndEndsTheStream) {
  std::ifstream file(std::string(TAVOLEN_SOURCE_DIR) + "/fuzz/regressions/fuzz_lz/match-after-a-literal-cut-at-the-ring-end.bin",
                     std::ios::binary);
  std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 3u);
  int capacity = input[0] | input[1] << 8;
  std::vector<uint8_t> stream(input.begin() + 3, input.end());
  std::fill(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE, 0);
  ExpectBothDecodersAgree(stream, capacity, "found stream");
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  std::fill(LZ_Ring(), LZ_Ring() + LZ_RING_SIZE, 0);
  EXPECT_EQ(LZ_Decode(stream.data(), static_cast<int>(stream.size()), out.data(), capacity), 512);
}
