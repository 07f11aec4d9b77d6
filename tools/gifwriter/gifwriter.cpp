// GIF writer.
#include "tools/gifwriter/gifwriter.h"

#include <fstream>
#include <map>
#include <utility>

namespace {

// Turns palette indices into a GIF87a image held in a string. The indices first become LZW codes,
// packed into bytes at a width that grows as the decoder's table would. That stream is then
// wrapped with header, colour table and length-prefixed sub-blocks. The two stages are callable
// separately and must get the same minimum code size, since the wrapper writes it ahead of the
// stream.
void Put16(std::string* out, int v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Writes codes LSB first into bytes, with the decoder's code-size rule.
struct CodeWriter {
  std::vector<uint8_t> bytes;
  uint32_t accumulator = 0;
  int bits = 0;
  void Put(int code, int size) {
    // Fewer than 8 bits are left over between calls, so a 12-bit code makes at most 19 pending
    // bits and fits the accumulator.
    accumulator |= static_cast<uint32_t>(code) << bits;
    bits += size;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(accumulator & 0xFF));
      accumulator >>= 8;
      bits -= 8;
    }
  }
  void Flush() {
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(accumulator & 0xFF));
    accumulator = 0;
    bits = 0;
  }
};

}  // namespace

std::vector<uint8_t> GIFW_CodeStream(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull) {
  const int clear = 1 << minCodeSize, end = clear + 1, firstFree = clear + 2;
  CodeWriter writer;
  std::map<std::pair<int, int>, int> table;
  int nextCode = firstFree, codeSize = minCodeSize + 1;
  // The decoder's own bookkeeping: its slot grows with every code after the first.
  int decoderSlot = firstFree, codesSinceClear = 0;
  // A code goes out at the current width; only then is the width updated, so a clear code itself
  // still uses the old width.
  auto emit = [&](int code) {
    writer.Put(code, codeSize);
    if (code == clear) {
      codeSize = minCodeSize + 1;
      decoderSlot = firstFree;
      codesSinceClear = 0;
      return;
    }
    // The decoder cannot add an entry on the first code after a clear, so its slot trails nextCode
    // by one. With minCodeSize 8 the slot reaches 512 after 255 codes, and the 256th is the first
    // written with 10 bits.
    if (codesSinceClear++ > 0 && decoderSlot < 4096) ++decoderSlot;
    if (decoderSlot >= (1 << codeSize) && codeSize < 12) ++codeSize;
  };
  emit(clear);
  int prefix = -1;
  for (uint8_t index : indices) {
    if (prefix < 0) {
      prefix = index;
      continue;
    }
    // Single indices are their own codes and never enter the table, which relies on them being
    // below the clear code.
    auto found = table.find({prefix, index});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    if (nextCode < 4096) table[{prefix, index}] = nextCode++;
    if (nextCode == 4096 && clearWhenFull) {
      emit(clear);
      table.clear();
      nextCode = firstFree;
    }
    prefix = index;
  }
  // The last run is still pending here; empty input leaves -1 and yields just clear and end.
  if (prefix >= 0) emit(prefix);
  emit(end);
  writer.Flush();
  return writer.bytes;
}

// The file around an already coded LZW stream: header, global table, image
// descriptor, the stream in sub-blocks, terminator.
std::string GIFW_AroundStream(int width, int height, const GIFW_Options& options, const std::vector<uint8_t>& stream) {
  std::string out = "GIF87a";
  Put16(&out, width);
  Put16(&out, height);
  out.push_back(static_cast<char>(0x80 | 0x70 | options.colourTableBits));
  out.push_back(0);
  out.push_back(0);
  int entries = 2 << options.colourTableBits;
  for (int i = 0; i < entries * 3; ++i)
    out.push_back(static_cast<char>(i < static_cast<int>(options.palette.size()) ? options.palette[i] : (i * 37 + 11) & 0xFF));
  out.push_back(0x2C);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, width);
  Put16(&out, height);
  out.push_back(0);
  out.push_back(static_cast<char>(options.minCodeSize));
  size_t block = static_cast<size_t>(options.subBlockSize);
  // The length must fit one byte and not be zero, which ends the data: 600 bytes at size 255
  // become blocks of 255, 255 and 90.
  for (size_t at = 0; at < stream.size(); at += block) {
    size_t n = stream.size() - at < block ? stream.size() - at : block;
    out.push_back(static_cast<char>(n));
    out.append(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}


std::string GIFW_Encode(int width, int height, const std::vector<uint8_t>& indices, const GIFW_Options& options) {
  return GIFW_AroundStream(width, height, options, GIFW_CodeStream(indices, options.minCodeSize, options.clearWhenFull));
}

GIFW_Options GIFW_GreyOptions() {
  GIFW_Options options;
  options.palette.resize(256 * 3);
  for (int i = 0; i < 256 * 3; ++i) options.palette[i] = static_cast<uint8_t>(i / 3);
  return options;
}

bool GIFW_WriteGrey(const char* path, int width, int height, const std::vector<uint8_t>& levels) {
  std::string bytes = GIFW_Encode(width, height, levels, GIFW_GreyOptions());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first makes a late write error count; a failed open also ends up false here.
  return static_cast<bool>(out.flush());
}
