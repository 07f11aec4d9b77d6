// SHA-256 (FIPS 180-4) for the capture's frame hashes: a plain version and,
// where the processor has the SHA extensions, a faster one that gives the same
// digests (the plain one stays for the tests to compare with).
// Depends on: nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A running hash: feed bytes with SHA256_Update, read the digest with SHA256_Final.
struct SHA256_State {
  uint32_t h[8];
  uint8_t block[64];
  size_t blockUsed;
  uint64_t totalBytes;
  bool plain;  // use the plain compression even where the extensions exist
};

// Starts a hash; `plain` forces the plain version (tests and benchmarks).
void SHA256_Init(SHA256_State* state, bool plain = false);
// Adds `size` bytes.
void SHA256_Update(SHA256_State* state, const void* data, size_t size);
// Finishes the hash into 32 bytes.
void SHA256_Final(SHA256_State* state, uint8_t digest[32]);
// The 64 lower-case hexadecimal digits of a digest.
std::string SHA256_Hex(const uint8_t digest[32]);
// True when the faster version runs on this processor.
bool SHA256_HasExtensions();
