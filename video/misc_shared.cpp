// Whole-frame fill and copy shared by the worker pool.
#include "video/misc_shared.h"
#include "runtime/parallel.h"
#include "video/misc.h"

namespace {

constexpr uint32_t kPiece = 16;             // words in a cache line: pieces start on its multiples
constexpr uint32_t kSmall = 64 * 1024;      // fewer words are not worth waking the pool for

// The pieces [first, last) of `count` words: words first × kPiece up to the piece's end.
uint32_t PieceWords(uint32_t count, int32_t first, int32_t last, uint32_t* start) {
  *start = static_cast<uint32_t>(first) * kPiece;
  uint32_t end = static_cast<uint32_t>(last) * kPiece;
  return (end < count ? end : count) - *start;
}

int32_t Pieces(uint32_t count) { return static_cast<int32_t>((count + kPiece - 1) / kPiece); }

}  // namespace

void MISC_Fill32Shared(uint32_t* destination, uint32_t value, uint32_t count) {
  if (count < kSmall || PARALLEL_Threads() <= 1) {
    MISC_Fill32(destination, value, count);
    return;
  }
  PARALLEL_For(0, Pieces(count), 0, [=](int32_t a, int32_t b) {
    uint32_t start, words = PieceWords(count, a, b, &start);
    MISC_Fill32(destination + start, value, words);
  });
}

void MISC_Copy32Shared(uint32_t* destination, const uint32_t* source, uint32_t count) {
  if (count < kSmall || PARALLEL_Threads() <= 1) {
    MISC_Copy32(destination, source, count);
    return;
  }
  PARALLEL_For(0, Pieces(count), 0, [=](int32_t a, int32_t b) {
    uint32_t start, words = PieceWords(count, a, b, &start);
    MISC_Copy32(destination + start, source + start, words);
  });
}
