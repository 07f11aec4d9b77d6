// Fill and copy of 32-bit words: a plain path, and a 64-bit path (two words per
// step) while GBL_UseMMX is set.
// Depends on: runtime/globals.h (GBL_UseMMX).
#pragma once
#include <cstdint>

// Writes value into count consecutive words and returns value. Clears views and tables.
uint32_t MISC_Fill32(uint32_t* destination, uint32_t value, uint32_t count);
// Copies count consecutive words (the areas do not overlap). Copies rows and backgrounds.
void MISC_Copy32(uint32_t* destination, const uint32_t* source, uint32_t count);

// The two paths on their own, for tests and benchmarks.
void MISC_Fill32Plain(uint32_t* destination, uint32_t value, uint32_t count);
void MISC_Fill32Wide(uint32_t* destination, uint32_t value, uint32_t count);
void MISC_Copy32Plain(uint32_t* destination, const uint32_t* source, uint32_t count);
void MISC_Copy32Wide(uint32_t* destination, const uint32_t* source, uint32_t count);
