// Copies into memory that is shown rather than read again soon (a screen, a
// flip chain's back buffer): stores that bypass the caches.
// Depends on: nothing.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies `bytes` bytes, 16 at a time (32 with `wide`, the AVX2 stores, which
// the caller has checked the processor offers) once the target is on such a
// boundary; short copies are plain. Every byte arrives and nothing past the
// target is written. A run of copies ends with SYS_StreamFence.
void SYS_StreamCopy(uint8_t* to, const uint8_t* from, size_t bytes, bool wide);
// The copy SYS_StreamCopy makes for `wide`, for callers that choose once and
// then call through the pointer.
using SYS_StreamCopier = void (*)(uint8_t* to, const uint8_t* from, size_t bytes);
SYS_StreamCopier SYS_StreamCopierFor(bool wide);
// Orders the streamed stores before whatever the caller writes next.
void SYS_StreamFence();
