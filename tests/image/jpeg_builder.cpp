// Hand-made baseline JPEG files.
#include "tests/image/jpeg_builder.h"

namespace {

// Assembles JPEG files in memory: each builder call appends its bytes to the shared string `bytes`
// and returns the builder, so the order of chained calls is the order in the file. Two-byte fields
// go through Word, high byte first as JPEG requires. PackBits turns code bits written as text into
// entropy-coded bytes, and DcOnlyJpeg joins both into a complete picture, cutting the scan data at
// each restart interval.
void Word(std::string* out, int v) {
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}

}  // namespace

JpegBuilder& JpegBuilder::Soi() {
  bytes += "\xFF\xD8";
  return *this;
}

JpegBuilder& JpegBuilder::App0() {
  bytes += "\xFF\xE0";
  Word(&bytes, 16);
  // The explicit length keeps the zero bytes inside the literal, which would otherwise end the
  // string after "JFIF". These 14 bytes and the 2 of the length field make the 16 above.
  bytes += std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14);
  return *this;
}

JpegBuilder& JpegBuilder::Quantisation(int id, int value, int precision) {
  bytes += "\xFF\xDB";
  // The length counts itself (2), the precision/id byte and 64 one-byte entries.
  Word(&bytes, 67);
  bytes.push_back(static_cast<char>(precision << 4 | id));
  bytes.append(64, static_cast<char>(value));
  return *this;
}

JpegBuilder& JpegBuilder::Huffman(int tableClass, int id, const std::vector<int>& counts,
                                  const std::vector<int>& values) {
  bytes += "\xFF\xC4";
  // 2 bytes of length, 1 of class and id, 16 counts, then the values: two values give 21.
  Word(&bytes, static_cast<int>(3 + 16 + values.size()));
  bytes.push_back(static_cast<char>(tableClass << 4 | id));
  // Exactly 16 counts must follow, so a shorter list is filled up with zeros: {1, 1} means one
  // 1-bit code, one 2-bit code and nothing longer.
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<char>(i < static_cast<int>(counts.size()) ? counts[i] : 0));
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return *this;
}

JpegBuilder& JpegBuilder::RestartInterval(int mcus) {
  bytes += "\xFF\xDD";
  Word(&bytes, 4);
  Word(&bytes, mcus);
  return *this;
}

JpegBuilder& JpegBuilder::Frame(int width, int height, const int sampling[3][2], int type, int quantId) {
  bytes.push_back('\xFF');
  bytes.push_back(static_cast<char>(type));
  // 8 fixed bytes and 3 for each of the three components; the height comes before the width.
  Word(&bytes, 17);
  bytes.push_back(8);
  Word(&bytes, height);
  Word(&bytes, width);
  bytes.push_back(3);
  for (int c = 0; c < 3; ++c) {
    bytes.push_back(static_cast<char>(c + 1));
    bytes.push_back(static_cast<char>(sampling[c][0] << 4 | sampling[c][1]));
    bytes.push_back(static_cast<char>(quantId));
  }
  return *this;
}

JpegBuilder& JpegBuilder::Scan(int dcTable, int acTable) {
  bytes += "\xFF\xDA";
  Word(&bytes, 12);
  bytes.push_back(3);
  for (int c = 0; c < 3; ++c) {
    bytes.push_back(static_cast<char>(c + 1));
    bytes.push_back(static_cast<char>(dcTable << 4 | acTable));
  }
  bytes.push_back(0);
  bytes.push_back(63);
  bytes.push_back(0);
  return *this;
}

JpegBuilder& JpegBuilder::Raw(const std::vector<uint8_t>& data) {
  bytes.append(data.begin(), data.end());
  return *this;
}

JpegBuilder& JpegBuilder::Marker(int type) {
  bytes.push_back('\xFF');
  bytes.push_back(static_cast<char>(type));
  return *this;
}

JpegBuilder& JpegBuilder::Eoi() { return Marker(0xD9); }

std::vector<uint8_t> PackBits(const std::string& bits) {
  std::vector<uint8_t> out;
  int value = 0, count = 0;
  for (char b : bits) {
    if (b != '0' && b != '1') continue;
    value = value << 1 | (b == '1');
    if (++count == 8) {
      out.push_back(static_cast<uint8_t>(value));
      // A 0xFF in the scan data would read as the start of a marker, so a zero byte is stuffed
      // after it.
      if (value == 0xFF) out.push_back(0);
      value = count = 0;
    }
  }
  // Three leftover bits 101 become 10111111: shifted up by 5, with the 5 free places set to 1.
  if (count) out.push_back(static_cast<uint8_t>(value << (8 - count) | ((1 << (8 - count)) - 1)));
  return out;
}

std::string DcOnlyJpeg(int mcus, int restart, const std::vector<int>& markerNumbers) {
  static const int kSampling[3][2] = {{1, 1}, {1, 1}, {1, 1}};
  JpegBuilder b;
  b.Soi().App0().Quantisation(0, 8);
  // DC: category 4 is "0", category 0 is "10". AC: end of block is "0".
  b.Huffman(0, 0, {1, 1}, {4, 0}).Huffman(1, 0, {1}, {0x00});
  if (restart) b.RestartInterval(restart);
  b.Frame(8 * mcus, 8, kSampling).Scan();
  // The first block of an interval carries the DC difference 8 (1000), later ones 0.
  std::string bits;
  for (int m = 0; m < mcus; ++m) {
    // A restart resets the DC prediction to 0, so the first block of each interval has to carry
    // the full 8 again. Dequantised it is 8 * 8 = 64, which the inverse transform divides by 8 and
    // the level shift raises to 136.
    bool first = m == 0 || (restart && m % restart == 0);
    bits += first ? "0 1000 0" : "10 0";
    bits += "10 0 10 0";
    // Restart markers stand between intervals, not after the last: 4 MCUs with restart 2 get one
    // marker, after m = 1.
    bool endOfInterval = restart && (m + 1) % restart == 0 && m + 1 < mcus;
    if (endOfInterval) {
      b.Raw(PackBits(bits));
      bits.clear();
      size_t index = static_cast<size_t>(m / restart);
      // Restart numbers run from 0 to 7 and wrap, so index 8 is 0 again; an entry in
      // `markerNumbers` replaces the number for its index.
      int number = index < markerNumbers.size() ? markerNumbers[index] : static_cast<int>(index % 8);
      b.Marker(0xD0 + number);
    }
  }
  b.Raw(PackBits(bits)).Eoi();
  return b.bytes;
}
