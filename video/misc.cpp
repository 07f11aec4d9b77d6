// Word fill and copy. The wide path moves 64-bit quantities; an odd word is
// handled first on its own, as the MMX routines did.
#include "video/misc.h"
#include "runtime/globals.h"


namespace {

// A 64-bit word that may sit at any 4-byte boundary and alias the 32-bit pixels.
struct __attribute__((packed, may_alias)) Pair {
  uint64_t value;
};

}  // namespace

void MISC_Fill32Plain(uint32_t* destination, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = value;
}

void MISC_Fill32Wide(uint32_t* destination, uint32_t value, uint32_t count) {
  if (count & 1) *destination++ = value;
  const uint64_t pair = (static_cast<uint64_t>(value) << 32) | value;
  auto* pairs = reinterpret_cast<Pair*>(destination);
  for (uint32_t i = 0; i < count / 2; ++i) pairs[i].value = pair;
}

void MISC_Copy32Plain(uint32_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = source[i];
}

void MISC_Copy32Wide(uint32_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  if (count & 1) *destination++ = *source++;
  auto* __restrict to = reinterpret_cast<Pair*>(destination);
  const auto* __restrict from = reinterpret_cast<const Pair*>(source);
  for (uint32_t i = 0; i < count / 2; ++i) to[i] = from[i];
}

uint32_t MISC_Fill32(uint32_t* destination, uint32_t value, uint32_t count) {
  if (GBL_UseMMX)
    MISC_Fill32Wide(destination, value, count);
  else
    MISC_Fill32Plain(destination, value, count);
  return value;
}

void MISC_Copy32(uint32_t* destination, const uint32_t* source, uint32_t count) {
  if (GBL_UseMMX)
    MISC_Copy32Wide(destination, source, count);
  else
    MISC_Copy32Plain(destination, source, count);
}
