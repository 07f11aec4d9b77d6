// LZ encoder for the TDF archive's compressed chunks, the counterpart of
// runtime/lz.h. Each chunk refers only to ring positions it has written itself
// (its output starts at ring position 1), so chunks decode correctly whatever
// the decoder's ring held before. Used by the archive packer and the tests.
// Depends on: runtime/lz.h (stream constants).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses `length` bytes into one chunk's stream, ended by the end item.
// Deterministic; the parse is optimal for the format's fixed item sizes.
std::vector<uint8_t> LZ_Encode(const uint8_t* data, size_t length);
