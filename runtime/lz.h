// LZ decoder of the TDF archive's compressed chunks: a bit stream (most
// significant bit first) of literals and matches that copy from a 512-byte ring
// shared by the whole process. The archive reader calls it once per chunk.
// Depends on: nothing.
#pragma once
#include <cstdint>

constexpr int LZ_RING_SIZE = 512;       // bytes in the ring
constexpr int LZ_RING_START = 1;        // write position at the start of every chunk
constexpr int LZ_MIN_MATCH = 2;         // a match copies n + 2 bytes
constexpr int LZ_MAX_MATCH = 17;        // ... at most 15 + 2
constexpr int LZ_LITERAL_BITS = 9;      // flag + byte
constexpr int LZ_MATCH_BITS = 14;       // flag + 9-bit ring position + 4-bit length

// Decodes `input` into `output`; the bytes after the produced ones, up to
// `capacity`, come out zero (as if the output had been cleared first).
// Returns the number of bytes produced when the end item is read, or -1 when
// a byte would go past the capacity (the output is then full up to it).
// Never reads past the input or writes past the capacity.
int LZ_Decode(const uint8_t* input, int inputLength, uint8_t* output, int capacity);
// The same decoder read bit by bit and copied through the ring byte by byte,
// exactly as the format is written (output cleared first); the tests compare
// LZ_Decode with it.
int LZ_DecodeReference(const uint8_t* input, int inputLength, uint8_t* output, int capacity);
// The shared ring (tests save and restore it around comparisons).
uint8_t* LZ_Ring();
