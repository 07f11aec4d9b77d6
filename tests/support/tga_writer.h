// Test helper: writes an uncompressed 32-bit TGA (type 2) whose texel (u, v) is
// given by a function, rows in file order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

void WriteTga32(const std::string& path, uint32_t width, uint32_t height,
                const std::function<uint32_t(uint32_t u, uint32_t v)>& texel);
