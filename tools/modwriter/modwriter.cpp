// ProTracker module writer.
#include "tools/modwriter/modwriter.h"

namespace {

// Builds the module as one byte string: title, sample headers, order data, signature, pattern,
// then waveform. No offsets are stored, so the order of the appends in MODW_Build is the layout,
// and every field must keep its exact width.
constexpr int kSampleBytes = 32;  // one period of the square wave
constexpr int kPatternRows = 64;
constexpr int kChannels = 4;

// High byte first, whatever the host's byte order.
void PutWord(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Sample header 1: a looped square wave at full volume; 2-31 empty.
void PutSampleHeaders(std::string& out) {
  for (int i = 0; i < 31; ++i) {
    std::string name(22, '\0');
    if (i == 0) name.replace(0, 6, "square");
    out += name;
    PutWord(out, i == 0 ? kSampleBytes / 2 : 0);  // length in words
    out.push_back(0);                             // finetune
    out.push_back(static_cast<char>(i == 0 ? 64 : 0));
    PutWord(out, 0);                              // loop start
    PutWord(out, i == 0 ? kSampleBytes / 2 : 1);  // loop length (1: no loop)
  }
}

// The sample number is split over the high nibbles of bytes 0 and 2. Period 428 (0x1AC), effect
// 12, parameter 32 become 01 AC 1C 20.
void PutCell(std::string& out, const MODW_Cell& cell) {
  int sample = cell.period ? 1 : 0;
  out.push_back(static_cast<char>((sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
  out.push_back(static_cast<char>(cell.period & 0xFF));
  out.push_back(static_cast<char>(((sample & 0x0F) << 4) | (cell.effect & 0x0F)));
  out.push_back(static_cast<char>(cell.parameter));
}

}  // namespace

std::string MODW_Build(const std::string& title, const std::vector<MODW_Cell>& cells) {
  // Cutting at 19 leaves at least one zero byte at the end of the 20-byte field.
  std::string out = title.substr(0, 19);
  out.resize(20, '\0');
  PutSampleHeaders(out);
  out.push_back(1);  // song length: one order
  out.push_back(static_cast<char>(127));
  out += std::string(128, '\0');  // order table: pattern 0
  out += "M.K.";
  std::vector<MODW_Cell> pattern(kPatternRows * kChannels, MODW_Cell{0, 0, 0, 0, 0});
  // Cells may come in any order; a later one replaces an earlier one in the same slot, and those
  // outside the grid are dropped.
  for (const MODW_Cell& cell : cells)
    if (cell.row >= 0 && cell.row < kPatternRows && cell.channel >= 0 && cell.channel < kChannels)
      pattern[cell.row * kChannels + cell.channel] = cell;
  for (const MODW_Cell& cell : pattern) PutCell(out, cell);
  for (int i = 0; i < kSampleBytes; ++i) out.push_back(static_cast<char>(i < kSampleBytes / 2 ? 100 : -100));
  return out;
}
