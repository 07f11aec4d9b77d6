// Baseline JFIF JPEG decoder (ITU-T T.81 sequential DCT, Huffman coding): the
// marker loop, the frame and its one interleaved scan (the headers and table
// segments are read by jpeg_headers.cpp), Huffman decoding with a look-up table (and the plain F.2.2.3 decoder beside
// it), dequantisation, the inverse DCT, upsampling by repetition and the
// colour conversion. The scan is decoded one row of MCUs at a time into
// strips of the three sample planes, and each strip's rows are converted to
// pixels at once, straight into the caller's picture: the picture is the same
// as from whole planes converted at the end. Working memory comes from the
// plain heap.
// Depends on: image.h, jpeg_decoder.h, jpeg_idct.h, jpeg_colour.h, runtime (log, mem, file).
#include "image/jpeg.h"
#include "image/jpeg_local.h"
#include "image/jpeg_decoder.h"
#include "image/jpeg_colour.h"
#include "image/jpeg_idct.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFastBits = JPEG_FAST_BITS;

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const char* const kComponentNames[3] = {"Y", "Cb", "Cr"};

// The decoder's switches for tests (image/jpeg_local.h).
struct JpegState {
  bool useReferencePaths = false;
  bool usePlainLoops = false;
};
JpegState g;

using HuffmanTable = JPEG_HuffmanTable;
using Component = JPEG_Component;
using Decoder = JPEG_Decoder;

// ---- bit reader ----------------------------------------------------------------

// True when none of the low n bytes (n 1..8) of a word is FFh.
inline bool NoFFByte(uint64_t word, int n) {
  uint64_t inverted = ~word;  // FFh bytes become zero bytes
  uint64_t zeroBytes = (inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull;
  return (n == 8 ? zeroBytes : zeroBytes & ((uint64_t{1} << (8 * n)) - 1)) == 0;
}

// Tops the bit buffer up to more than 56 bits byte by byte. Stuffed FFh 00h
// pairs give FFh; at a marker or at the end of the data zeros are added and
// counted as virtual.
__attribute__((noinline)) void FillBitsByBytes(Decoder* d) {
  while (d->bitCount <= 56) {
    uint32_t b = 0;
    if (d->atMarker || d->pos >= d->size) {
      d->virtualBits += 8;
    } else if ((b = d->data[d->pos]) != 0xFF || d->pos + 1 >= d->size) {
      ++d->pos;
    } else if (d->data[d->pos + 1] == 0) {
      d->pos += 2;
    } else {
      b = 0;
      d->atMarker = true;
      d->virtualBits += 8;
    }
    d->bitBuffer |= uint64_t{b} << (56 - d->bitCount);
    d->bitCount += 8;
  }
}

// Tops the bit buffer up to more than 56 bits: where the next bytes hold no
// FFh they are taken in one step, else byte by byte.
inline void FillBits(Decoder* d) {
  static_assert(std::endian::native == std::endian::little, "the data is read in 8-byte words");
  int wanted = (63 - d->bitCount) >> 3;
  if (wanted > 0 && !d->atMarker && d->size - d->pos >= 8) {
    uint64_t word;
    std::memcpy(&word, d->data + d->pos, 8);
    if (NoFFByte(word, wanted)) {
      uint64_t bytes = __builtin_bswap64(word) >> (64 - 8 * wanted);  // first byte highest
      d->bitBuffer |= bytes << (64 - 8 * wanted - d->bitCount);
      d->bitCount += 8 * wanted;
      d->pos += static_cast<size_t>(wanted);
      return;
    }
  }
  FillBitsByBytes(d);
}

inline uint32_t PeekBits(const Decoder* d, int n) { return static_cast<uint32_t>(d->bitBuffer >> (64 - n)); }

inline void SkipBits(Decoder* d, int n) {
  d->bitBuffer <<= n;
  d->bitCount -= n;
}

// EXTEND (T.81 F.2.2.1) of s (1-15) bits without a branch: a value below
// 2^(s-1) becomes value - 2^s + 1.
inline int32_t Extend(int32_t value, int s) {
  return value + (((value - (1 << (s - 1))) >> 31) & ((-1 << s) + 1));
}

// RECEIVE(s) and EXTEND (T.81 F.2.2.1): s bits as a signed value.
inline int32_t ReceiveExtend(Decoder* d, int s) {
  if (s == 0) return 0;
  if (d->bitCount < s) FillBits(d);
  int32_t value = static_cast<int32_t>(PeekBits(d, s));
  SkipBits(d, s);
  return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
}

// Value for `code` of `length` bits, or -1 when the table has no such code.
inline int HuffmanValue(const HuffmanTable* t, int length, int32_t code) {
  int index = t->valPtr[length] + code - t->minCode[length];
  return index >= 0 && index < t->total ? t->values[index] : -1;
}

// DECODE of T.81 F.2.2.3, one bit at a time: the reference path.
int DecodeHuffmanReference(Decoder* d, const HuffmanTable* t) {
  int32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    if (d->bitCount < 1) FillBits(d);
    code = code << 1 | static_cast<int32_t>(PeekBits(d, 1));
    SkipBits(d, 1);
    if (code <= t->maxCode[length]) return HuffmanValue(t, length, code);
  }
  return -1;
}

// A code longer than kFastBits bits (the buffer holds at least 16): its value,
// or -1 when the table has no such code.
int DecodeLongCode(Decoder* d, const HuffmanTable* t) {
  uint32_t bits = PeekBits(d, 16);
  for (int length = kFastBits + 1; length <= 16; ++length) {
    int32_t code = static_cast<int32_t>(bits >> (16 - length));
    if (code <= t->maxCode[length]) {
      SkipBits(d, length);
      return HuffmanValue(t, length, code);
    }
  }
  return -1;
}

// After a block: true when it used only real bits. Running into a marker is a
// failure; running past the end of the data is reported once and goes on with zeros.
bool CheckBits(Decoder* d) {
  if (d->bitCount >= d->virtualBits) return true;
  if (d->atMarker) {
    LOG_Message("Error - get bit expected a stuffed byte of 0, found 0x%X\n", d->data[d->pos + 1]);
    LOG_Message("Error - get bit failed\n");
    return false;
  }
  if (!d->pastEndLogged) LOG_Message("Error - JPEG decoder has gone past end of file\n");
  d->pastEndLogged = true;
  d->virtualBits = 0;
  return true;
}

// Drops the bits left of the current byte. Whole bytes that the buffer read
// ahead go back to the data (a stuffed FFh 00h pair is one byte), so the next
// byte read is the one a byte-by-byte reader would read next, whichever path
// (and however far ahead) filled the buffer.
void AlignBits(Decoder* d) {
  // Once the decoder has gone past the end it has used every byte there is
  // (the zeros that followed no longer count as virtual).
  int unread = d->pastEndLogged && d->pos >= d->size ? 0 : (d->bitCount - d->virtualBits) / 8;
  for (; unread > 0; --unread)
    d->pos -= d->pos >= 2 && d->data[d->pos - 1] == 0 && d->data[d->pos - 2] == 0xFF ? 2 : 1;
  d->bitBuffer = 0;
  d->bitCount = d->virtualBits = 0;
  d->atMarker = false;
}

// ---- blocks and the scan -------------------------------------------------------

// Clears a block's 64 coefficients with eight 16-byte stores (the string
// instruction a plain memset becomes has a start-up cost per call). The
// compiler's vector type, unaligned as the block may be: no instruction set
// named.
inline void ClearBlock(int16_t block[64]) {
  using Lanes = int16_t __attribute__((vector_size(16), aligned(1), may_alias));
  for (int i = 0; i < 64; i += 8) *reinterpret_cast<Lanes*>(block + i) = Lanes{};
}

// The bit buffer of the decoder held in registers through a block's AC
// coefficients: loaded at the start, stored back at the end and around the
// byte-by-byte refill.
struct BitCursor {
  Decoder* d;
  uint64_t buffer;
  int count;
  explicit BitCursor(Decoder* decoder) : d(decoder), buffer(decoder->bitBuffer), count(decoder->bitCount) {}
  void Store() const {
    d->bitBuffer = buffer;
    d->bitCount = count;
  }
  uint32_t Peek(int n) const { return static_cast<uint32_t>(buffer >> (64 - n)); }
  void Skip(int n) {
    buffer <<= n;
    count -= n;
  }
  // FillBits on the registers.
  void Fill() {
    int wanted = (63 - count) >> 3;
    if (wanted > 0 && !d->atMarker && d->size - d->pos >= 8) {
      uint64_t word;
      std::memcpy(&word, d->data + d->pos, 8);
      if (NoFFByte(word, wanted)) {
        buffer |= (__builtin_bswap64(word) >> (64 - 8 * wanted)) << (64 - 8 * wanted - count);
        count += 8 * wanted;
        d->pos += static_cast<size_t>(wanted);
        return;
      }
    }
    Store();
    FillBitsByBytes(d);
    buffer = d->bitBuffer;
    count = d->bitCount;
  }
};

// The AC coefficients of a block (after its DC) through the look-up tables;
// the number stored (DC included), or -1. With at least 32 bits in the
// buffer a code of up to 16 bits and its up to 15 extra bits are there. Short
// codes with their value come whole from fastAc; other codes of up to
// kFastBits bits from fast, the rest bit length by bit length.
int DecodeAcFast(BitCursor& bits, const HuffmanTable* acTable, int16_t block[64]) {
  Decoder* d = bits.d;
  const uint8_t* order = d->order;
  int stored = 1;
  for (int k = 1; k < 64;) {
    if (bits.count < 32) bits.Fill();
    uint32_t peek = bits.Peek(kFastBits);
    int32_t fast = acTable->fastAc[peek];
    if (fast) {
      bits.Skip(fast & 0xFF);
      k += (fast >> 8) & 0xFF;
      if (k > 63) {
        bits.Store();
        LOG_Message("Error - AC coefficient run passes position 63\n");
        return -1;
      }
      block[order[k]] = static_cast<int16_t>(fast >> 16);
      ++k;
      ++stored;
      continue;
    }
    int rs;
    if (uint16_t entry = acTable->fast[peek]) {
      bits.Skip(entry >> 8);
      rs = entry & 0xFF;
    } else {
      bits.Store();
      rs = DecodeLongCode(d, acTable);
      bits.buffer = d->bitBuffer;
      bits.count = d->bitCount;
      if (rs < 0) {
        LOG_Message("Error - Huffman decode failed\n");
        return -1;
      }
    }
    int r = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (r != 15) break;
      k += 16;
      continue;
    }
    k += r;
    if (k > 63) {
      bits.Store();
      LOG_Message("Error - AC coefficient run passes position 63\n");
      return -1;
    }
    int32_t value = static_cast<int32_t>(bits.Peek(size));
    bits.Skip(size);
    block[order[k]] = static_cast<int16_t>(Extend(value, size));
    ++k;
    ++stored;
  }
  return stored;
}

// A whole block through the look-up tables with the bit buffer in registers:
// the DC difference (its code from the look-up or, when longer, bit length by
// bit length), then the AC coefficients. Returns the number stored, or -1.
int DecodeBlockFast(Decoder* d, Component* c, int16_t block[64]) {
  BitCursor bits(d);
  const HuffmanTable* dcTable = &d->dc[c->td];
  if (bits.count < 32) bits.Fill();
  int s;
  if (uint16_t entry = dcTable->fast[bits.Peek(kFastBits)]) {
    bits.Skip(entry >> 8);
    s = entry & 0xFF;
  } else {
    bits.Store();
    s = DecodeLongCode(d, dcTable);
    bits.buffer = d->bitBuffer;
    bits.count = d->bitCount;
  }
  if (s < 0 || s > 11) {
    bits.Store();
    LOG_Message("Error - Huffman decode failed\n");
    return -1;
  }
  int32_t difference = 0;
  if (s > 0) {
    difference = Extend(static_cast<int32_t>(bits.Peek(s)), s);
    bits.Skip(s);
  }
  c->prediction = static_cast<int32_t>(static_cast<uint32_t>(c->prediction) + static_cast<uint32_t>(difference));
  ClearBlock(block);
  int32_t dc = c->prediction < -32768 ? -32768 : c->prediction > 32767 ? 32767 : c->prediction;
  block[0] = static_cast<int16_t>(dc);
  int stored = DecodeAcFast(bits, &d->ac[c->ta], block);
  bits.Store();
  if (stored < 0) return -1;
  return CheckBits(d) ? stored : -1;
}

// Decodes one block's coefficients (T.81 F.2.2.1, F.2.2.2) into `block` at the
// transform's positions (the block is cleared first), bit by bit (the
// reference path) or through the look-up tables. Returns the number of
// coefficients stored, or -1.
int DecodeCoefficients(Decoder* d, Component* c, int16_t block[64]) {
  if (!g.useReferencePaths) return DecodeBlockFast(d, c, block);
  const HuffmanTable* dcTable = &d->dc[c->td];
  const HuffmanTable* acTable = &d->ac[c->ta];
  int s = DecodeHuffmanReference(d, dcTable);
  if (s < 0 || s > 11) {
    LOG_Message("Error - Huffman decode failed\n");
    return -1;
  }
  c->prediction = static_cast<int32_t>(static_cast<uint32_t>(c->prediction) + static_cast<uint32_t>(ReceiveExtend(d, s)));
  ClearBlock(block);
  // A valid DC value lies within ±2^11; a broken stream may drive the
  // prediction anywhere, so the coefficient is held to ±2^15.
  int32_t dc = c->prediction < -32768 ? -32768 : c->prediction > 32767 ? 32767 : c->prediction;
  block[0] = static_cast<int16_t>(dc);
  int stored = 1;
  for (int k = 1; k < 64;) {
    int rs = DecodeHuffmanReference(d, acTable);
    if (rs < 0) {
      LOG_Message("Error - Huffman decode failed\n");
      return -1;
    }
    int r = rs >> 4, size = rs & 15;
    if (size == 0) {
      if (r != 15) break;
      k += 16;
      continue;
    }
    k += r;
    if (k > 63) {
      LOG_Message("Error - AC coefficient run passes position 63\n");
      return -1;
    }
    block[d->order[k]] = static_cast<int16_t>(ReceiveExtend(d, size));
    ++k;
    ++stored;
  }
  return CheckBits(d) ? stored : -1;
}

// Dequantises and inverse-transforms a block into the plane at `out` (rows
// `stride` apart).
void StoreBlock(const int16_t block[64], const float dequant[64], int stored, uint8_t* out, int stride) {
  if (g.useReferencePaths) {
    float coefficients[64], samples[64];
    for (int i = 0; i < 64; ++i) coefficients[i] = static_cast<float>(block[i]) * dequant[i];
    JPEG_IdctReference(coefficients, samples);
    JPEG_StoreSamples(samples, out, stride);
  } else if (stored == 1) {
    // Only the DC coefficient: the fast transform gives the same value everywhere.
    std::memset(out, JPEG_SampleByte(static_cast<float>(block[0]) * dequant[0] + 128.0f), 8);
    for (int y = 1; y < 8; ++y) std::memcpy(out + y * stride, out, 8);
  } else if (g.usePlainLoops) {
    JPEG_IdctBlockPlain(block, dequant, out, stride);
  } else {
    JPEG_IdctBlock(block, dequant, out, stride);
  }
}

// One MCU into the strips: V × H blocks of Y, then of Cb, then of Cr.
bool DecodeMcu(Decoder* d, int mcuX) {
  alignas(32) int16_t block[64];
  for (Component& c : d->comp)
    for (int by = 0; by < c.v; ++by)
      for (int bx = 0; bx < c.h; ++bx) {
        int stored = DecodeCoefficients(d, &c, block);
        if (stored < 0) return LOG_Fail("Error - decode DCT coefficients failed\n");
        size_t row = static_cast<size_t>(by) * 8, column = static_cast<size_t>(mcuX * c.h + bx) * 8;
        StoreBlock(block, c.dequant, stored, c.plane + row * static_cast<size_t>(c.planeWidth) + column, c.planeWidth);
      }
  return true;
}

// Between two restart intervals: the marker RSTm with the expected m.
bool ReadRestart(Decoder* d, int expected) {
  AlignBits(d);
  int b = JPEG_ReadByte(d);
  if (b != 0xFF) {
    LOG_Message("Error - expected byte 0xFF, found 0x%02X\n", b);
    LOG_Message("Error - a marker was expected, but not found\n");
    return false;
  }
  b = JPEG_ReadByte(d);
  if (b < 0xD0 || b > 0xD7) return LOG_Fail("Error - expected an RSTm marker, found 0x%02X\n", b);
  if (b - 0xD0 != expected)
    return LOG_Fail("Error - expected restart marker RST%0d, found RST%0d\n", expected, b - 0xD0);
  for (Component& c : d->comp) c.prediction = 0;
  return true;
}

// Sizes the MCU grid, takes the strips and the picture, and prepares the
// dequantisation.
bool PrepareScan(Decoder* d) {
  d->mcusX = (d->width + 8 * d->hmax - 1) / (8 * d->hmax);
  d->mcusY = (d->height + 8 * d->vmax - 1) / (8 * d->vmax);
  LOG_Message("MCU: H %0d, V: %0d, total: %0d\n", d->mcusX, d->mcusY, d->mcusX * d->mcusY);
  float scales[64];
  JPEG_IdctFastScales(scales);
  for (int k = 0; k < 64; ++k)
    d->order[k] = static_cast<uint8_t>(g.useReferencePaths ? kNatural[k] : JPEG_IdctFastIndex(kNatural[k]));
  for (int i = 0; i < 3; ++i) {
    Component& c = d->comp[i];
    c.planeWidth = d->mcusX * c.h * 8;
    c.planeHeight = c.v * 8;
    c.plane = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(c.planeWidth) * static_cast<size_t>(c.planeHeight)));
    if (!c.plane)
      return LOG_Fail("Error - insufficient memory to hold decoded %s component\n", kComponentNames[i]);
    for (int k = 0; k < 64; ++k)
      c.dequant[d->order[k]] = d->qt[c.tq][k] * (g.useReferencePaths ? 1.0f : scales[kNatural[k]]);
    c.prediction = 0;
  }
  d->expanded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(d->width) * 3));
  d->pixels = d->expanded ? d->target(d->targetContext, d->width, d->height) : nullptr;
  if (!d->pixels) return LOG_Fail("Error - insufficient memory to hold the decoded picture\n");
  return true;
}

// ---- colour conversion ---------------------------------------------------------

// A plane row repeated `factor` times per sample into `out`, width samples.
void ExpandRow(const uint8_t* __restrict row, int factor, int width, uint8_t* __restrict out) {
  for (int j = 0, k = 0; j < width; ++k)
    for (int r = 0; r < factor && j < width; ++r) out[j++] = row[k];
}

// The rows of the picture that MCU row `mcuRow` covers, from the strips:
// each component's sample at strip row i / (Vmax / V) and column j / (Hmax / H)
// (chroma repeated). Luma at full width and chroma at one or two pixels per
// sample go straight to the row conversion; anything else is first repeated
// to full width.
void ConvertStrip(Decoder* d, int mcuRow) {
  int first = mcuRow * 8 * d->vmax, last = first + 8 * d->vmax < d->height ? first + 8 * d->vmax : d->height;
  int stepY = d->hmax / d->comp[0].h, stepCb = d->hmax / d->comp[1].h, stepCr = d->hmax / d->comp[2].h;
  bool expandChroma = stepCb != stepCr || stepCb > 2;
  size_t rowBytes = static_cast<size_t>(d->width) * static_cast<size_t>(d->bytesPerPixel);
  for (int i = first; i < last; ++i) {
    const uint8_t* rows[3];
    for (int c = 0; c < 3; ++c) {
      const Component& comp = d->comp[c];
      rows[c] = comp.plane + static_cast<size_t>((i - first) / (d->vmax / comp.v)) * static_cast<size_t>(comp.planeWidth);
    }
    if (stepY != 1) {
      ExpandRow(rows[0], stepY, d->width, d->expanded);
      rows[0] = d->expanded;
    }
    int chromaStep = stepCb;
    if (expandChroma) {
      ExpandRow(rows[1], stepCb, d->width, d->expanded + d->width);
      ExpandRow(rows[2], stepCr, d->width, d->expanded + 2 * static_cast<size_t>(d->width));
      rows[1] = d->expanded + d->width;
      rows[2] = d->expanded + 2 * static_cast<size_t>(d->width);
      chromaStep = 1;
    }
    uint8_t* out = d->pixels + rowBytes * static_cast<size_t>(i);
    if (g.usePlainLoops) JPEG_ColourRowPlain(rows[0], rows[1], rows[2], chromaStep, d->width, out, d->bytesPerPixel);
    else JPEG_ColourRow(rows[0], rows[1], rows[2], chromaStep, d->width, out, d->bytesPerPixel);
  }
}

// SOS: the header, then every MCU with the restart markers between intervals;
// each finished row of MCUs is converted to pixels at once.
bool DecodeScan(Decoder* d) {
  if (d->scanDone) return LOG_Fail("Error - only one scan per frame can be decoded\n");
  if (!JPEG_ReadScanHeader(d) || !PrepareScan(d)) return false;
  d->scanDone = true;
  LOG_Message("\nDecoding MCU ");
  int total = d->mcusX * d->mcusY, step = total / 40, expected = 0;
  for (int n = 0; n < total; ++n) {
    if (total >= 40 && n % step == 0) LOG_Message(".");
    if (!DecodeMcu(d, n % d->mcusX)) return LOG_Fail("Error - decoding MCU failed\n");
    if (n % d->mcusX == d->mcusX - 1) ConvertStrip(d, n / d->mcusX);
    if (d->restartInterval && (n + 1) % d->restartInterval == 0 && n + 1 < total) {
      if (!ReadRestart(d, expected)) return false;
      expected = (expected + 1) & 7;
    }
  }
  LOG_Message("\n");
  AlignBits(d);
  return true;
}

// After SOF0: segments and the scan until EOI.
bool DecodeFrame(Decoder* d) {
  if (!JPEG_ReadFrameHeader(d)) return false;
  for (;;) {
    int marker = JPEG_ReadMarker(d);
    if (marker < 0) return false;
    if (marker == 0xDA) {
      if (!DecodeScan(d)) return LOG_Fail("Error - decode scan failed\n");
    } else if (marker == 0xD9) {
      LOG_Message("\n");
      if (!d->scanDone) return LOG_Fail("Error - end of image before any scan\n");
      return true;
    } else if (!JPEG_HandleSegment(d, marker)) {
      return false;
    }
  }
}

// SOI, APP0, then segments until the baseline frame.
bool DecodeStream(Decoder* d) {
  if (!JPEG_ReadStart(d)) return false;
  for (;;) {
    int marker = JPEG_ReadMarker(d);
    if (marker < 0) return false;
    if (marker == 0xC0) return DecodeFrame(d);
    if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4)
      return LOG_Fail("Error - this programme can not decode a frame of type 0x%X\n", marker);
    if (!JPEG_HandleSegment(d, marker)) return false;
  }
}

}  // namespace

// ---- interface -----------------------------------------------------------------

namespace {

// Decodes into the memory `target` gives; false (logged) otherwise.
bool DecodeInto(const uint8_t* bytes, size_t size, JPEG_Layout layout, JPEG_Target target, void* context) {
  Decoder* d = static_cast<Decoder*>(std::calloc(1, sizeof(Decoder)));
  if (!d) return LOG_Fail("Error decoding file\n");
  d->data = bytes;
  d->size = bytes ? size : 0;
  d->bytesPerPixel = layout == JPEG_Layout::Words32 ? 4 : 3;
  d->target = target;
  d->targetContext = context;
  bool ok = DecodeStream(d);
  for (Component& c : d->comp) std::free(c.plane);
  std::free(d->expanded);
  std::free(d);
  if (!ok) LOG_Message("Error decoding file\n");
  return ok;
}

// The memory of a JPEG_Picture, from the plain heap.
uint8_t* PictureTarget(void* context, int32_t width, int32_t height) {
  auto* picture = static_cast<JPEG_Picture*>(context);
  picture->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 3));
  if (picture->pixels) {
    picture->width = width;
    picture->height = height;
  }
  return picture->pixels;
}

// The whole file through the file layer, in memory from the plain heap; null
// (with the error "Can't load %s") when it cannot be opened.
uint8_t* ReadFile(const char* path, size_t* size) {
  FileHandle file = nullptr;
  if (!FILE_Open(&file, path, "rb")) {
    LOG_Error("Can't load %s", path);
    return nullptr;
  }
  int length = FILE_Size(file);
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (bytes && length > 0) FILE_Read(bytes, 1, length, file);
  FILE_Close(file);
  *size = length > 0 ? static_cast<size_t>(length) : 0;
  if (!bytes) LOG_Message("Error decoding file\n");
  return bytes;
}

// The pixels of an image being loaded: one GetMem block for its bits.
struct ImageTarget {
  const char* path;
  int bytesPerPixel;
  int32_t width, height;
  uint8_t* bits;
};

uint8_t* ImageBits(void* context, int32_t width, int32_t height) {
  auto* target = static_cast<ImageTarget*>(context);
  uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(target->bytesPerPixel);
  target->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(bytes)));
  if (!target->bits) {
    if (target->bytesPerPixel == 4) LOG_Error("IMAGE_24To32 Error getting memory from destination");
    else LOG_Error("Error getting memory for Bits in JPG loading of %s", target->path);
    return nullptr;
  }
  target->width = width;
  target->height = height;
  return target->bits;
}

// Loads a JPEG file into a TImage of 3 or 4 bytes per pixel. The log lines
// are those of the 24-bit load (and, for 4 bytes, of IMAGE_Load's conversion
// to 32 bits that this load takes the place of).
TImage* LoadImage(const char* path, int bytesPerPixel) {
  if (!path) {
    LOG_Error("Openng a JPG with NULL filename");
    return nullptr;
  }
  LOG_Begin("Loading JPG File %s", path);
  ImageTarget target{path, bytesPerPixel, 0, 0, nullptr};
  size_t size = 0;
  uint8_t* bytes = ReadFile(path, &size);
  if (!bytes) return nullptr;
  JPEG_Layout layout = bytesPerPixel == 4 ? JPEG_Layout::Words32 : JPEG_Layout::Bgr24;
  bool ok = DecodeInto(bytes, size, layout, ImageBits, &target);
  std::free(bytes);
  if (!ok) {
    if (target.bits) FreeMem(target.bits);
    return nullptr;
  }
  TImage* image = IMAGE_NewRecord();
  if (!image) {
    LOG_Error("Error getting memory for TImage in JPG loading of %s", path);
    FreeMem(target.bits);
    return nullptr;
  }
  image->width = target.width;
  image->height = target.height;
  image->bitsPerPixel = bytesPerPixel * 8;
  image->bytesPerRow = target.width * bytesPerPixel;
  image->bits = target.bits;
  LOG_Message("Width: %i Height: %i Color: %i", target.width, target.height, 24);
  LOG_End();
  if (bytesPerPixel == 4) {
    LOG_Message("Converting image 24 to 32");
    LOG_Message("Freeing image");
  }
  return image;
}

}  // namespace

void JPEG_UseReferencePaths(bool reference) { g.useReferencePaths = reference; }

void JPEG_UsePlainLoops(bool plain) { g.usePlainLoops = plain; }

void JPEG_FreePicture(JPEG_Picture* picture) {
  if (!picture) return;
  std::free(picture->pixels);
  picture->pixels = nullptr;
}

bool JPEG_DecodeInto(const uint8_t* bytes, size_t size, JPEG_Layout layout, JPEG_Target target, void* context) {
  return target && DecodeInto(bytes, size, layout, target, context);
}

bool JPEG_Decode(const uint8_t* bytes, size_t size, JPEG_Picture* picture) {
  if (!picture) return false;
  *picture = {0, 0, nullptr};
  if (DecodeInto(bytes, size, JPEG_Layout::Bgr24, PictureTarget, picture)) return true;
  JPEG_FreePicture(picture);
  *picture = {0, 0, nullptr};
  return false;
}

bool JPEG_DecodeFile(const char* path, JPEG_Picture* picture) {
  size_t size = 0;
  uint8_t* bytes = ReadFile(path, &size);
  if (!bytes) return false;
  bool ok = JPEG_Decode(bytes, size, picture);
  std::free(bytes);
  return ok;
}

TImage* JPEG_Load(const char* path) { return LoadImage(path, 3); }

TImage* JPEG_LoadWords(const char* path) { return LoadImage(path, 4); }
