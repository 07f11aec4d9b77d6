// Non-temporal copies with SSE2 or AVX2 stores.
#include "platform/stream_copy.h"

#include <cstring>

namespace {

// Below two cache lines the head and tail would be most of the copy.
constexpr size_t kShortCopy = 128;

}  // namespace

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Copies up to a 32-byte boundary plainly, since streaming stores fault on an unaligned target,
// then streams 64 bytes a turn. The source may have any alignment. `bytes` must be at least the
// head (up to 31), or the subtraction wraps; CopyWide's threshold ensures it.
__attribute__((target("avx2"))) void StreamAvx2(uint8_t* to, const uint8_t* from, size_t bytes) {
  // A target 5 past a boundary gives 32 - 5 = 27; an aligned one gives 32, which the outer mask
  // turns into 0.
  size_t head = (32 - (reinterpret_cast<uintptr_t>(to) & 31)) & 31;
  std::memcpy(to, from, head);
  to += head;
  from += head;
  bytes -= head;
  for (size_t i = 0; i < bytes / 64; ++i, to += 64, from += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(to), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 32), b);
  }
  // The loop leaves `bytes` unchanged: 200 bytes with a head of 27 leave 173, two turns take 128,
  // and 45 remain here.
  std::memcpy(to, from, bytes % 64);
}

// The same scheme on 16-byte boundaries, with a head of at most 15. SSE2 belongs to every x86-64
// processor, so no target attribute is needed.
void StreamSse2(uint8_t* to, const uint8_t* from, size_t bytes) {
  size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
  std::memcpy(to, from, head);
  to += head;
  from += head;
  bytes -= head;
  for (size_t i = 0; i < bytes / 64; ++i, to += 64, from += 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
  }
  std::memcpy(to, from, bytes % 64);
}

void CopyWide(uint8_t* to, const uint8_t* from, size_t bytes) {
  if (bytes >= kShortCopy) StreamAvx2(to, from, bytes);
  else std::memcpy(to, from, bytes);
}

void CopyNarrow(uint8_t* to, const uint8_t* from, size_t bytes) {
  if (bytes >= kShortCopy) StreamSse2(to, from, bytes);
  else std::memcpy(to, from, bytes);
}

// Streaming stores are weakly ordered, so without the fence a later write could become visible
// before the copied bytes.
void Fence() { _mm_sfence(); }

}  // namespace
#else
namespace {

void CopyWide(uint8_t* to, const uint8_t* from, size_t bytes) { std::memcpy(to, from, bytes); }
void CopyNarrow(uint8_t* to, const uint8_t* from, size_t bytes) { std::memcpy(to, from, bytes); }
// Plain copies leave no streamed stores to order.
void Fence() {}

}  // namespace
#endif

SYS_StreamCopier SYS_StreamCopierFor(bool wide) { return wide ? CopyWide : CopyNarrow; }

void SYS_StreamCopy(uint8_t* to, const uint8_t* from, size_t bytes, bool wide) {
  SYS_StreamCopierFor(wide)(to, from, bytes);
}

void SYS_StreamFence() { Fence(); }
