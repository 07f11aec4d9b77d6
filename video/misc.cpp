// Word fill and copy. The wide path moves 64-bit quantities; an odd word is
// handled first on its own, as the MMX routines did.
#include "video/misc.h"
#include "runtime/globals.h"

#include <cstring>

void MISC_Fill32Plain(uint32_t* destination, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = value;
}

void MISC_Fill32Wide(uint32_t* destination, uint32_t value, uint32_t count) {
  if (count & 1) *destination++ = value;
  uint64_t pair = (static_cast<uint64_t>(value) << 32) | value;
  auto* bytes = reinterpret_cast<unsigned char*>(destination);
  for (uint32_t i = 0; i < count / 2; ++i) std::memcpy(bytes + i * 8u, &pair, 8);
}

void MISC_Copy32Plain(uint32_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = source[i];
}

void MISC_Copy32Wide(uint32_t* destination, const uint32_t* source, uint32_t count) {
  if (count & 1) *destination++ = *source++;
  auto* to = reinterpret_cast<unsigned char*>(destination);
  const auto* from = reinterpret_cast<const unsigned char*>(source);
  for (uint32_t i = 0; i < count / 2; ++i) {
    uint64_t pair;
    std::memcpy(&pair, from + i * 8u, 8);
    std::memcpy(to + i * 8u, &pair, 8);
  }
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
