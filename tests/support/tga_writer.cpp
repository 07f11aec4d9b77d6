/*
 * Builds the whole image in memory, an 18-byte header followed by the texels, and writes it in one
 * go.
 */
#include "tests/support/tga_writer.h"
#include "tests/support/temp_dir.h"

void WriteTga32(const std::string& path, uint32_t width, uint32_t height,
                const std::function<uint32_t(uint32_t u, uint32_t v)>& texel) {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  // The sizes are 16-bit, low byte first: 640 becomes 0x80, 0x02.
  bytes[12] = static_cast<char>(width & 0xFF);
  bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height & 0xFF);
  bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 32;
  // `texel` is called four times for each texel, once per byte from the lowest up, so it must
  // return the same value each time.
  for (uint32_t v = 0; v < height; ++v)
    for (uint32_t u = 0; u < width; ++u)
      for (int b = 0; b < 4; ++b) bytes += static_cast<char>(texel(u, v) >> (8 * b));
  WriteWholeFile(path, bytes);
}
