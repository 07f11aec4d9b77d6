// SHA-256: the plain compression of FIPS 180-4 and the same with the x86 SHA
// extensions (four rounds per pair of instructions).
#include "tools/capture/sha256.h"

#include <cstring>

namespace {

// Hashes a byte stream piece by piece. Whole 64-byte blocks are compressed straight from the
// caller's memory, and only a leftover shorter than a block waits in the state until more bytes or
// the final padding complete it. Finishing feeds the padding through the same update path, then
// writes the eight state words out big-endian. One of two compressors runs on each call, picked by
// the state's flag and a pointer set at program start; both read and leave the state words in the
// same order, so either can continue the other's work.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The plain compression of `blocks` 64-byte blocks.
void CompressPlain(uint32_t h[8], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(data + 4 * t);
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      // Sums wrap modulo 2^32, as the algorithm requires; unsigned arithmetic gives this for free.
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
      uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The order matters from here to a: each variable takes its neighbour's old value before
      // that neighbour is overwritten, and e needs d before d becomes c.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, so h keeps the chain over all
    // blocks so far.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
}

// A compression of `blocks` 64-byte blocks into the state words h.
using Compressor = void (*)(uint32_t h[8], const uint8_t* data, size_t blocks);

}  // namespace

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

bool ProcessorHasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & (1u << 29))) return false;  // SHA
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // The compressor below also uses byte shuffles and alignr (SSSE3) and a 16-bit blend (SSE4.1),
  // so the SHA bit alone is not enough.
  return (c & (1u << 19)) && (c & (1u << 9));  // SSE4.1, SSSE3
}

// The same compression with the SHA extensions. The state lives in two
// registers as ABEF and CDGH; each group of four message words is scheduled
// with sha256msg1/sha256msg2 and mixed in by two sha256rnds2.
__attribute__((target("sha,sse4.1"))) void CompressExtensions(uint32_t h[8], const uint8_t* data, size_t blocks) {
  // Reverses the bytes within each 32-bit lane, since message words are big-endian: lane 0 takes
  // bytes 3, 2, 1, 0.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // sha256rnds2 wants A and C in the highest lanes. From low to high, the shuffles give b,a,d,c
  // and h,g,f,e; alignr then picks f,e,b,a and the blend h,g,d,c.
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i savedAbef = abef, savedCdgh = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    // w is a ring of the last 16 message words. From g = 4 on, w[g & 3] holds the oldest four and
    // is overwritten by the next four; at g = 4, words 16 to 19 replace words 0 to 3.
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
      } else {
        __m128i sum = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
        // Adds the words seven back: for words 16 to 19, the alignr yields words 9 to 12.
        sum = _mm_add_epi32(sum, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
        w[g & 3] = _mm_sha256msg2_epu32(sum, w[(g + 3) & 3]);
      }
      __m128i message = _mm_add_epi32(w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Each instruction does two rounds with the two low message words and returns the new ABEF,
      // while the old ABEF serves as the new CDGH. The first result therefore goes into cdgh, and
      // after the second both names fit again. The 0x0E shuffle brings the two high words down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
    }
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
  }
  // Undoes the packing: the shuffles give a,b,e,f and g,h,c,d from low to high, so the blend
  // stores a to d and the alignr e to h.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// The compression with the SHA extensions, chosen once: null without them.
const Compressor extensions = ProcessorHasShaExtensions() ? CompressExtensions : nullptr;

}  // namespace
#else
namespace {

const Compressor extensions = nullptr;

}  // namespace
#endif

namespace {

// Must stay below the pointer it reads: initializers within one source file run from top to
// bottom.
const bool hasExtensions = extensions != nullptr;

void Compress(const SHA256_State* state, uint32_t h[8], const uint8_t* data, size_t blocks) {
  if (extensions && !state->plain) extensions(h, data, blocks);
  else CompressPlain(h, data, blocks);
}

}  // namespace

bool SHA256_HasExtensions() { return hasExtensions; }

// The block buffer is not cleared, because blockUsed tells how many of its bytes count.
void SHA256_Init(SHA256_State* state, bool plain) {
  std::memcpy(state->h, kInitial, sizeof(kInitial));
  state->blockUsed = 0;
  state->totalBytes = 0;
  state->plain = plain;
}

// On return blockUsed is below 64. With 10 bytes waiting and 100 added, 54 fill the buffer, which
// is compressed, and the other 46 are buffered.
void SHA256_Update(SHA256_State* state, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  state->totalBytes += size;
  if (state->blockUsed > 0) {
    size_t take = 64 - state->blockUsed < size ? 64 - state->blockUsed : size;
    std::memcpy(state->block + state->blockUsed, bytes, take);
    state->blockUsed += take;
    bytes += take;
    size -= take;
    if (state->blockUsed < 64) return;
    Compress(state, state->h, state->block, 1);
    state->blockUsed = 0;
  }
  // The buffer is empty by now, so whole blocks can skip it without bytes getting out of order.
  if (size >= 64) {
    Compress(state, state->h, bytes, size / 64);
    bytes += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(state->block, bytes, size);
  state->blockUsed = size;
}

void SHA256_Final(SHA256_State* state, uint8_t digest[32]) {
  // Taken before the padding goes through SHA256_Update, which adds to totalBytes too.
  uint64_t bits = state->totalBytes * 8;
  uint8_t padding[72] = {0x80};
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it is 53, ending
  // one block; with 60 it is also 60, ending a second. The longest case, 56 waiting, takes 64 + 8
  // = 72 bytes, the size of the array.
  size_t padLength = (state->blockUsed < 56 ? 56 : 120) - state->blockUsed;
  for (int i = 0; i < 8; ++i) padding[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  SHA256_Update(state, padding, padLength + 8);
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<uint8_t>(state->h[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(state->h[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(state->h[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(state->h[i]);
  }
}

std::string SHA256_Hex(const uint8_t digest[32]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (int i = 0; i < 32; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}
