// MISC_Fill32 and MISC_Copy32 over whole frames, shared by the worker pool
// (runtime/parallel.h): the words split into pieces of whole cache lines,
// each filled or copied by the same loops. The same words as one call.
// Depends on: video/misc.h, runtime/parallel.h.
#pragma once
#include <cstdint>

// MISC_Fill32 of count words, the pieces on the pool's threads. Clears frames and depth buffers.
void MISC_Fill32Shared(uint32_t* destination, uint32_t value, uint32_t count);
// MISC_Copy32 of count words, the pieces on the pool's threads. Copies backgrounds into frames.
void MISC_Copy32Shared(uint32_t* destination, const uint32_t* source, uint32_t count);
