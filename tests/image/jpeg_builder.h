// Hand-made baseline JPEG files for the decoder tests: segments written one by
// one, so that each test can bend exactly the field it is about.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct JpegBuilder {
  std::string bytes;

  JpegBuilder& Soi();
  JpegBuilder& App0();
  // DQT of one table filled with `value`.
  JpegBuilder& Quantisation(int id, int value, int precision = 0);
  // DHT of one table: class 0 DC, 1 AC; counts[0..15] per code length, then the values.
  JpegBuilder& Huffman(int tableClass, int id, const std::vector<int>& counts, const std::vector<int>& values);
  JpegBuilder& RestartInterval(int mcus);
  // SOF0 (or another frame type) with three components of the given sampling and table 0.
  JpegBuilder& Frame(int width, int height, const int sampling[3][2], int type = 0xC0, int quantId = 0);
  // SOS naming DC/AC table `table` for every component.
  JpegBuilder& Scan(int dcTable = 0, int acTable = 0);
  JpegBuilder& Raw(const std::vector<uint8_t>& data);
  JpegBuilder& Marker(int type);
  JpegBuilder& Eoi();
};

// Packs bit strings ("0100 1") into bytes, padding the last one with 1s.
std::vector<uint8_t> PackBits(const std::string& bits);

// A complete 8·mcus × 8 picture, 4:4:4, quantisation 8 everywhere, whose every
// Y block has DC 8 and chroma DC 0 (samples 136, 128, 128), restart interval
// `restart` with markers numbered by `markerNumber` (default: in order).
std::string DcOnlyJpeg(int mcus, int restart, const std::vector<int>& markerNumbers = {});
