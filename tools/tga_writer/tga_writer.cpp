// TGA writer: the header, then every texel's four bytes.
#include "tools/tga_writer/tga_writer.h"

#include <fstream>

namespace {

// Builds the whole image in memory before the file is opened, so a refused size, signalled by an
// empty string, leaves an existing file untouched.
constexpr uint32_t kMaxSide = 65535;  // the header stores each side in 16 bits

// Low byte first: 640 (0x0280) is stored as 0x80, 0x02.
void PutU16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string TGAW_Encode32(uint32_t width, uint32_t height, const TGAW_Texel& texel) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  PutU16(bytes, 12, width);
  PutU16(bytes, 14, height);
  bytes[16] = 32;
  // Widening before the multiplication matters: 65535 x 65535 x 4 does not fit in 32 bits.
  bytes.reserve(18 + size_t{width} * height * 4);
  for (uint32_t v = 0; v < height; ++v) {
    for (uint32_t u = 0; u < width; ++u) {
      uint32_t word = texel(u, v);
      for (int b = 0; b < 4; ++b) bytes += static_cast<char>((word >> (8 * b)) & 0xFF);
    }
  }
  return bytes;
}

bool TGAW_Write32(const std::string& path, uint32_t width, uint32_t height, const TGAW_Texel& texel) {
  std::string bytes = TGAW_Encode32(width, height, texel);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first lets a write error still held back by the buffer turn the result false, as a
  // failed open does.
  return static_cast<bool>(out.flush());
}
