// The JPEG decoder's header reading: bytes and markers, the SOI and JFIF
// start, the table segments (DHT with its decode and look-up tables, DQT,
// DRI), the baseline frame header and the scan header.
// Depends on: jpeg_decoder.h, image.h, runtime (log).
#include "image/jpeg_decoder.h"
#include "image/image.h"
#include "runtime/log.h"

#include <cstring>

namespace {

using HuffmanTable = JPEG_HuffmanTable;
using Component = JPEG_Component;
using Decoder = JPEG_Decoder;

}  // namespace

// ---- bytes and segments ----------------------------------------------------

int JPEG_ReadByte(Decoder* d) { return d->pos < d->size ? d->data[d->pos++] : 0; }

int JPEG_ReadWord(Decoder* d) {
  int high = JPEG_ReadByte(d);
  return high << 8 | JPEG_ReadByte(d);
}

// True when n more bytes are there; otherwise logs that the data ended.
bool JPEG_Available(Decoder* d, size_t n) {
  if (d->size - d->pos >= n) return true;
  LOG_Message("Error - JPEG decoder has gone past end of file\n");
  return false;
}

// Reads FFh and the marker type after it; -1, with the two lines, when no marker is there.
int JPEG_ReadMarker(Decoder* d) {
  int b = d->pos < d->size ? d->data[d->pos] : 0;
  if (d->pos >= d->size) LOG_Message("Error - JPEG decoder has gone past end of file\n");
  if (b != 0xFF || d->pos + 1 >= d->size) {
    LOG_Message("Error - expected byte 0xFF, found 0x%02X\n", b);
    LOG_Message("Error - a marker was expected, but not found\n");
    return -1;
  }
  d->pos += 2;
  return d->data[d->pos - 1];
}

namespace {

// Skips the rest of a segment of `length` bytes whose length field was read.
bool SkipSegment(Decoder* d, int length, int done) {
  if (length < done || !JPEG_Available(d, static_cast<size_t>(length - done))) return false;
  d->pos += static_cast<size_t>(length - done);
  return true;
}

}  // namespace

// SOI, then the APP0 segment that must name JFIF.
bool JPEG_ReadStart(Decoder* d) {
  int b = JPEG_ReadByte(d);
  if (b != 0xFF) {
    LOG_Message("Error - expected byte 0xFF, found 0x%02X\n", b);
    LOG_Message("Error - a marker was expected, but not found\n");
    return false;
  }
  if ((b = JPEG_ReadByte(d)) != 0xD8) return LOG_Fail("Error - expecting SOI marker, instead found 0x%02X\n", b);
  int marker = JPEG_ReadMarker(d);
  if (marker < 0) return false;
  if (marker != 0xE0) return LOG_Fail("Error - expecting APP0 marker, instead found 0x%02X\n", marker);
  int length = JPEG_ReadWord(d);
  LOG_Message("Found APP0 marker of length %d\n", length);
  if (length < 9 || d->size - d->pos < 7 || std::memcmp(d->data + d->pos, "JFIF", 5) != 0) {
    LOG_Message("Error - not a JFIF file\n");
    LOG_Message("Error - first APP0 marker is invalid\n");
    return false;
  }
  d->pos += 5;
  LOG_Message("Verified JFIF format\n");
  int major = JPEG_ReadByte(d);
  LOG_Message("JFIF version: %d.%02d\n", major, JPEG_ReadByte(d));
  if (!SkipSegment(d, length, 9)) return false;
  LOG_Message("\n");
  return true;
}

// ---- tables ------------------------------------------------------------------

namespace {

// Derives the codes (T.81 C.2), MINCODE, MAXCODE and VALPTR (F.2.2.3) and the
// look-up; false for a table whose codes do not fit their lengths.
bool BuildHuffman(HuffmanTable* t) {
  std::memset(t->fast, 0, sizeof(t->fast));
  int32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    int n = t->counts[length];
    t->valPtr[length] = k;
    t->minCode[length] = code;
    t->maxCode[length] = n ? code + n - 1 : -1;
    if (code + n > (1 << length)) return false;
    for (int i = 0; i < n && length <= JPEG_FAST_BITS; ++i) {
      int shift = JPEG_FAST_BITS - length;
      for (int fill = 0; fill < (1 << shift); ++fill)
        t->fast[((code + i) << shift) | fill] = static_cast<uint16_t>(length << 8 | t->values[k + i]);
    }
    code = (code + n) << 1;
    k += n;
  }
  t->defined = true;
  return true;
}

// Fills the whole-coefficient look-up of an AC table from its code look-up.
void BuildFastAc(HuffmanTable* t) {
  for (int peek = 0; peek < (1 << JPEG_FAST_BITS); ++peek) {
    t->fastAc[peek] = 0;
    int entry = t->fast[peek], length = entry >> 8, run = (entry >> 4) & 15, size = entry & 15;
    if (!entry || size == 0 || length + size > JPEG_FAST_BITS) continue;
    int bits = (peek >> (JPEG_FAST_BITS - length - size)) & ((1 << size) - 1);
    int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
    t->fastAc[peek] = value * 65536 + run * 256 + length + size;
  }
}

// One table of a DHT segment (after its Tc/Th byte).
bool ReadOneHuffman(Decoder* d, int tcth) {
  int tc = tcth >> 4, th = tcth & 15;
  if (tc > 1) return LOG_Fail("Error - table class can only have a value of 0 or 1, found %0d\n", tc);
  if (th > 3) return LOG_Fail("Error - Huffman table id must be in range 0 to 3, found %0d\n", th);
  LOG_Message(tc == 0 ? "Found DC Huffman table %0d\n" : "Found AC Huffman table %0d\n", th);
  HuffmanTable* t = tc == 0 ? &d->dc[th] : &d->ac[th];
  t->defined = false;
  if (!JPEG_Available(d, 16)) return false;
  t->total = 0;
  for (int length = 1; length <= 16; ++length) t->total += t->counts[length] = static_cast<uint8_t>(JPEG_ReadByte(d));
  if (t->total > 256) return LOG_Fail("Error - Huffman table holds %0d codes, at most 256 allowed\n", t->total);
  if (!JPEG_Available(d, static_cast<size_t>(t->total))) return false;
  for (int i = 0; i < t->total; ++i) t->values[i] = static_cast<uint8_t>(JPEG_ReadByte(d));
  if (!BuildHuffman(t)) return LOG_Fail("Error - Huffman table has more codes than its lengths allow\n");
  if (tc == 1) BuildFastAc(t);
  return true;
}

// DHT: tables until the next marker.
bool ReadHuffmanTables(Decoder* d) {
  LOG_Message("Found Huffman tables of length %0d\n", JPEG_ReadWord(d));
  while (JPEG_Available(d, 1) && d->data[d->pos] != 0xFF)
    if (!ReadOneHuffman(d, JPEG_ReadByte(d))) return false;
  if (d->pos >= d->size) return false;
  LOG_Message("\n");
  return true;
}

// DQT: 8-bit tables until the next marker; a table read again replaces the old one.
bool ReadQuantisationTables(Decoder* d) {
  LOG_Message("Found Quantisation tables of length %0d\n", JPEG_ReadWord(d));
  while (JPEG_Available(d, 1) && d->data[d->pos] != 0xFF) {
    int pqtq = JPEG_ReadByte(d), pq = pqtq >> 4, tq = pqtq & 15;
    if (pq != 0) return LOG_Fail("Error - quantisation table must be 8 bits, found a Pq of %0d\n", pq);
    if (tq > 3) return LOG_Fail("Error - quantisation table id must be in range 0 to 3, found %0d\n", tq);
    LOG_Message("Found quantisation table %0d\n", tq);
    if (!JPEG_Available(d, 64)) return false;
    std::memcpy(d->qt[tq], d->data + d->pos, 64);
    d->pos += 64;
    d->qtDefined[tq] = true;
  }
  if (d->pos >= d->size) return false;
  LOG_Message("\n");
  return true;
}

}  // namespace

// DHT, DQT and DRI; any other segment is skipped with a line.
bool JPEG_HandleSegment(Decoder* d, int marker) {
  if (marker == 0xC4) {
    if (ReadHuffmanTables(d)) return true;
    return LOG_Fail("Error - reading Huffman tables failed\n");
  }
  if (marker == 0xDB) {
    if (ReadQuantisationTables(d)) return true;
    return LOG_Fail("Error - reading quantisation tables failed\n");
  }
  if (marker == 0xDD) {
    if (!JPEG_Available(d, 4)) return false;
    d->pos += 2;
    d->restartInterval = JPEG_ReadWord(d);
    LOG_Message("Found restart interval marker, set to %0d\n\n", d->restartInterval);
    return true;
  }
  if (!JPEG_Available(d, 2)) return false;
  int length = JPEG_ReadWord(d);
  LOG_Message("Found unrecognised marker (0x%02X) of length %d. Skipping\n\n", marker, length);
  return SkipSegment(d, length, 2);
}

// ---- frame header ----------------------------------------------------------

namespace {

// Checks what the decoder needs beyond the header's own rules: a size within
// bounds, sampling factors 1-4 that divide the largest ones, table ids 0-3.
bool FrameUsable(Decoder* d) {
  if (!IMAGE_SizeAllowed(d->width, d->height))
    return LOG_Fail("Error - frame of %0dx%0d is empty or too large to decode\n", d->width, d->height);
  for (const Component& c : d->comp) {
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
      return LOG_Fail("Error - sampling factors must be 1 to 4, found H: %0d, V: %0d\n", c.h, c.v);
    if (c.tq > 3) return LOG_Fail("Error - quantisation table id must be in range 0 to 3, found %0d\n", c.tq);
    d->hmax = c.h > d->hmax ? c.h : d->hmax;
    d->vmax = c.v > d->vmax ? c.v : d->vmax;
  }
  for (const Component& c : d->comp)
    if (d->hmax % c.h || d->vmax % c.v)
      return LOG_Fail("Error - sampling factors %0dx%0d do not divide %0dx%0d\n", c.h, c.v, d->hmax, d->vmax);
  return true;
}

}  // namespace

// SOF0: precision, size, and the three components Y, Cb, Cr.
bool JPEG_ReadFrameHeader(Decoder* d) {
  if (!JPEG_Available(d, 8)) return false;
  LOG_Message("Found start of baseline DCT frame of length %0d\n", JPEG_ReadWord(d));
  int precision = JPEG_ReadByte(d);
  if (precision != 8) return LOG_Fail("Error - 8 bit precision allowed only, found %0d\n", precision);
  d->height = JPEG_ReadWord(d);
  d->width = JPEG_ReadWord(d);
  LOG_Message("Image dimensions: %0dx%0d\n", d->width, d->height);
  int count = JPEG_ReadByte(d);
  if (count != 3) return LOG_Fail("Error - 3 components allowed only, found %0d\n", count);
  static const char* const kIdErrors[3] = {
      "Error - the first component (Y) should have an id of 1, found %0d\n",
      "Error - the second component (Cb) should have an id of 2, found %0d\n",
      "Error - the third component (Cr) should have an id of 3, found %0d\n"};
  if (!JPEG_Available(d, 9)) return false;
  for (int i = 0; i < 3; ++i) {
    Component& c = d->comp[i];
    c.id = JPEG_ReadByte(d);
    if (c.id != i + 1) return LOG_Fail(kIdErrors[i], c.id);
    int hv = JPEG_ReadByte(d);
    c.h = hv >> 4;
    c.v = hv & 15;
    c.tq = JPEG_ReadByte(d);
  }
  for (int i = 0; i < 3; ++i)
    LOG_Message("%s- id: %0d, H: %0d, V: %0d, qt: %0d\n", JPEG_COMPONENT_LABELS[i], d->comp[i].id, d->comp[i].h,
                d->comp[i].v, d->comp[i].tq);
  LOG_Message("\n");
  return FrameUsable(d);
}

// ---- scan header -------------------------------------------------------------

// SOS header: three components naming defined tables, and Ss, Se, Ah/Al of a
// baseline scan.
bool JPEG_ReadScanHeader(Decoder* d) {
  if (!JPEG_Available(d, 3)) return false;
  LOG_Message("Found start of scan of length %0d\n", JPEG_ReadWord(d));
  int count = JPEG_ReadByte(d);
  if (count != 3) return LOG_Fail("Error - expected 3 components in the scan, found %0d\n", count);
  if (!JPEG_Available(d, 9)) return false;
  for (int i = 0; i < 3; ++i) {
    Component& c = d->comp[i];
    int id = JPEG_ReadByte(d), tables = JPEG_ReadByte(d);
    if (id != i + 1) return LOG_Fail("Error - expected a component id of %0d in the scan, found %0d\n", i + 1, id);
    c.td = tables >> 4;
    c.ta = tables & 15;
    if (c.td > 3 || !d->dc[c.td].defined) return LOG_Fail("Error - DC Huffman table %0d has not been defined\n", c.td);
    if (c.ta > 3 || !d->ac[c.ta].defined) return LOG_Fail("Error - AC Huffman table %0d has not been defined\n", c.ta);
    LOG_Message("%s- DC: %0d AC: %0d \n", JPEG_COMPONENT_LABELS[i], c.td, c.ta);
  }
  for (const Component& c : d->comp)
    if (!d->qtDefined[c.tq]) return LOG_Fail("Error - quantisation table %0d has not been defined\n", c.tq);
  int ss = JPEG_ReadByte(d), se = JPEG_ReadByte(d), a = JPEG_ReadByte(d);
  if (ss != 0 || se != 63 || a != 0) return LOG_Fail("Error - last 3 bytes of scan header have invalid values\n");
  return true;
}
