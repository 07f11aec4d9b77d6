// The JPEG decoder's own types and the steps of its stream that read the
// headers (markers, table segments, the frame and scan headers), shared by the two
// files of the decoder: jpeg_headers.cpp reads the headers, jpeg.cpp decodes
// the scan. Internal to image/.
// Depends on: jpeg.h (the target of a decode).
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/jpeg.h"

// Codes up to this many bits are looked up at once.
constexpr int JPEG_FAST_BITS = 9;
// The components' names as the log lines align them.
inline constexpr const char* JPEG_COMPONENT_LABELS[3] = {"Y  ", "Cb ", "Cr "};

// One Huffman table: BITS and HUFFVAL as read, the F.2.2.3 decode tables, a
// look-up of every code up to JPEG_FAST_BITS bits ((length << 8) | value, 0 when
// longer), and for AC tables a look-up of whole coefficients whose code and
// extra bits fit in JPEG_FAST_BITS (value × 65536 + run × 256 + bits used, or 0).
struct JPEG_HuffmanTable {
  bool defined;
  uint8_t counts[17];
  uint8_t values[256];
  int total;
  int32_t minCode[17], maxCode[17], valPtr[17];
  uint16_t fast[1 << JPEG_FAST_BITS];
  int32_t fastAc[1 << JPEG_FAST_BITS];
};

// One colour component of the frame with its scan choices and the strip of
// its sample plane that holds one row of MCUs (V × 8 rows).
struct JPEG_Component {
  int id, h, v, tq, td, ta;
  int32_t prediction;
  uint8_t* plane;
  int planeWidth, planeHeight;
  // Dequantisation by block position of the transform in use (folded with the
  // fast transform's scales when it is used).
  alignas(32) float dequant[64];
};

// Decoder state of one decode.
struct JPEG_Decoder {
  const uint8_t* data;
  size_t size, pos;
  int restartInterval;
  bool qtDefined[4];
  uint8_t qt[4][64];
  JPEG_HuffmanTable dc[4], ac[4];
  JPEG_Component comp[3];
  int width, height, hmax, vmax, mcusX, mcusY;
  bool scanDone;
  uint8_t order[64];  // block position of each zig-zag index for the transform in use
  // The picture: bytes per pixel (3 or 4), where its memory comes from, the memory.
  int bytesPerPixel;
  JPEG_Target target;
  void* targetContext;
  uint8_t* pixels;
  uint8_t* expanded;  // three rows of width samples for chroma repeated more than twice
  // Bit reader: bits taken from the top of bitBuffer; the last virtualBits of
  // the bitCount bits are zeros standing for a marker or the end of the data.
  uint64_t bitBuffer;
  int bitCount, virtualBits;
  bool atMarker, pastEndLogged;
};

// One byte (0 past the end) and one big-endian word.
int JPEG_ReadByte(JPEG_Decoder* d);
int JPEG_ReadWord(JPEG_Decoder* d);
// True when n more bytes are there; otherwise logs that the data ended.
bool JPEG_Available(JPEG_Decoder* d, size_t n);
// Reads FFh and the marker type after it; -1, with the two lines, when no marker is there.
int JPEG_ReadMarker(JPEG_Decoder* d);
// SOI, then the APP0 segment that must name JFIF.
bool JPEG_ReadStart(JPEG_Decoder* d);
// DHT, DQT and DRI; any other segment is skipped with a line.
bool JPEG_HandleSegment(JPEG_Decoder* d, int marker);
// SOF0: precision, size, and the three components Y, Cb, Cr, checked for
// what the decoder needs.
bool JPEG_ReadFrameHeader(JPEG_Decoder* d);
// SOS header: three components naming defined tables, and Ss, Se, Ah/Al of a
// baseline scan.
bool JPEG_ReadScanHeader(JPEG_Decoder* d);
