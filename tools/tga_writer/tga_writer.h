// TGA writer: uncompressed 32-bit true-colour files (type 2, 18-byte header, no
// ID field or colour map, texels as little-endian 0xAARRGGBB words, rows in
// file order), for the production's picture generators and the tests.
// Depends on: the standard library only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The colour of texel (u, v): column u of row v, rows in file order.
using TGAW_Texel = std::function<uint32_t(uint32_t u, uint32_t v)>;

// The whole file; empty when a side is 0 or above 65535.
std::string TGAW_Encode32(uint32_t width, uint32_t height, const TGAW_Texel& texel);
// Writes the file, replacing it; false when the size cannot be stored or the
// file cannot be written.
bool TGAW_Write32(const std::string& path, uint32_t width, uint32_t height, const TGAW_Texel& texel);
