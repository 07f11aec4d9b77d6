// GIF reader: header, global colour table, the first image descriptor, then the
// variable-code-size LZW decode (codes up to 12 bits). The image's data
// sub-blocks are read in one piece and joined; codes come from a 64-bit window
// on them, and each table entry is a place in the pixels already decoded, so
// a code's string is one copy. The classic decoder (a byte at a time through
// the file layer, strings through a stack) stays as the reference.
// Depends on: image.h, runtime (log, mem, file).
#include "image/gif.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <algorithm>
#include <cstring>

namespace {

bool useReference = false;

constexpr int kTableSize = 4097;
constexpr int kMaxCodeSize = 12;
constexpr int kEndOfData = -1;
constexpr int kBadCode = -2;
constexpr uint16_t kMask[13] = {0, 1, 3, 7, 0xF, 0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// State of one decode: the file, the three tables, the sub-block buffer and the
// code reader's bit position, and the LZW bookkeeping.
struct GifDecoder {
  FileHandle file;
  uint8_t* stack;
  uint8_t* suffix;
  uint16_t* prefix;
  uint8_t block[256];
  int blockPos, blockLeft;
  bool dataEnded;
  int currentByte, bitsLeft;
  int codeSize, topSlot, clearCode, endCode, firstFree, slot;
};

// Next byte of the code stream, reading the next sub-block when the current one
// is used up; -1 at the end of the data (terminator block or end of file).
int NextStreamByte(GifDecoder* d) {
  while (d->blockLeft == 0) {
    int length = d->dataEnded ? -1 : FILE_Getc(d->file);
    if (length <= 0) {
      d->dataEnded = true;
      return -1;
    }
    for (int i = 0; i < length; ++i) {
      int b = FILE_Getc(d->file);
      if (b < 0) length = i;
      else d->block[i] = static_cast<uint8_t>(b);
    }
    d->blockPos = 0;
    d->blockLeft = length;
  }
  --d->blockLeft;
  return d->block[d->blockPos++];
}

// Next LZW code, packed from the least significant bit of each byte upwards;
// kEndOfData when the stream ends inside a code.
int GIF_GetCode(GifDecoder* d) {
  if (d->bitsLeft == 0) {
    int b = NextStreamByte(d);
    if (b < 0) return kEndOfData;
    d->currentByte = b;
    d->bitsLeft = 8;
  }
  int code = d->currentByte >> (8 - d->bitsLeft);
  int collected = d->bitsLeft;
  while (d->codeSize > collected) {
    int b = NextStreamByte(d);
    if (b < 0) return kEndOfData;
    d->currentByte = b;
    code |= b << collected;
    collected += 8;
  }
  d->bitsLeft = collected - d->codeSize;
  return code & kMask[d->codeSize];
}

// Starts the table again after a clear code (and at the start).
void ResetTable(GifDecoder* d, int minCodeSize) {
  d->codeSize = minCodeSize + 1;
  d->slot = d->firstFree;
  d->topSlot = 1 << d->codeSize;
}

// Pushes the string of `code` (after an optional first byte already pushed)
// onto the stack; returns the stack depth, or -1 for a code outside the table.
int PushString(GifDecoder* d, int code, int depth) {
  while (code >= d->firstFree) {
    if (code >= d->slot || depth >= kTableSize - 1) return -1;
    d->stack[depth++] = d->suffix[code];
    code = d->prefix[code];
  }
  d->stack[depth++] = static_cast<uint8_t>(code);
  return depth;
}

// Adds the entry (old code, first byte of this string) and grows the code size
// when the slot reaches the top; nothing is added once the 12-bit table is full.
void AddEntry(GifDecoder* d, int first, int oldCode) {
  if (d->slot < d->topSlot) {
    d->suffix[d->slot] = static_cast<uint8_t>(first);
    d->prefix[d->slot] = static_cast<uint16_t>(oldCode);
    ++d->slot;
  }
  if (d->slot >= d->topSlot && d->codeSize < kMaxCodeSize) {
    d->topSlot <<= 1;
    ++d->codeSize;
  }
}

// Handles one code that is not a clear code. Writes its string to `out` (at
// most `room` bytes) and returns how many bytes it wrote, or kBadCode.
int DecodeCode(GifDecoder* d, int c, int* oldCode, int* firstChar, uint8_t* out, int64_t room) {
  int code = c, depth = 0;
  if (code > d->slot || (code == d->slot && d->slot >= d->topSlot)) return kBadCode;
  if (code == d->slot) {
    code = *oldCode;
    d->stack[depth++] = static_cast<uint8_t>(*firstChar);
  }
  depth = PushString(d, code, depth);
  if (depth < 0) return kBadCode;
  *firstChar = d->stack[depth - 1];
  AddEntry(d, *firstChar, *oldCode);
  *oldCode = c;
  int written = 0;
  while (depth > 0 && written < room) out[written++] = d->stack[--depth];
  return written;
}

// LZW decode of the whole code stream into width × height pixels. False (with
// the reason in *problem) for a code outside the table or too few pixels.
bool Decode(GifDecoder* d, int minCodeSize, uint8_t* pixels, int64_t count, const char** problem) {
  d->clearCode = 1 << minCodeSize;
  d->endCode = d->clearCode + 1;
  d->firstFree = d->clearCode + 2;
  ResetTable(d, minCodeSize);
  int oldCode = 0, firstChar = 0;
  int64_t done = 0;
  int c = GIF_GetCode(d);
  while (c != d->endCode && c != kEndOfData) {
    if (c == d->clearCode) {
      ResetTable(d, minCodeSize);
      do c = GIF_GetCode(d);
      while (c == d->clearCode);
      if (c == d->endCode || c == kEndOfData) break;
      if (c >= d->slot) c = 0;
      oldCode = firstChar = c;
      if (done < count) pixels[done++] = static_cast<uint8_t>(c);
    } else {
      int written = DecodeCode(d, c, &oldCode, &firstChar, pixels + done, count - done);
      if (written == kBadCode) {
        *problem = "LZW code outside the table";
        return false;
      }
      done += written;
    }
    c = GIF_GetCode(d);
  }
  if (done < count) *problem = "image data ends before the last pixel";
  return done >= count;
}

// ---- The fast decoder ----

// The code stream: the sub-blocks' bytes joined, then 8 zero bytes.
struct CodeStream {
  uint8_t* bytes = nullptr;
  int64_t length = 0;
};

// Reads the rest of the file in one piece and joins its sub-blocks in place: a
// zero length or the end of the file ends the data (a cut sub-block keeps
// what it has). False when there is no memory.
bool ReadCodeStream(FileHandle file, CodeStream* stream) {
  int64_t rest = std::max<int64_t>(0, int64_t{FILE_Size(file)} - FILE_Tell(file));
  stream->bytes = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(rest + 8)));
  if (!stream->bytes) return false;
  std::memset(stream->bytes, 0, static_cast<size_t>(rest + 8));
  if (rest > 0) FILE_Read(stream->bytes, 1, static_cast<int>(rest), file);
  int64_t in = 0, out = 0;
  while (in < rest) {
    int64_t length = stream->bytes[in++];
    if (length == 0) break;
    length = std::min(length, rest - in);
    std::memmove(stream->bytes + out, stream->bytes + in, static_cast<size_t>(length));
    out += length;
    in += length;
  }
  std::memset(stream->bytes + out, 0, static_cast<size_t>(rest + 8 - out));
  stream->length = out;
  return true;
}

// The table: entry e's string is `length[e]` pixels from `place[e]` in the
// output (codes below the first free one are single bytes).
struct FastTable {
  int64_t place[kTableSize];
  int32_t length[kTableSize];
};

// `count` bytes from `from` to `to`, read whole before writing: on a damaged
// stream the source can run into the target. With room for it, one 16-byte
// copy serves any short string (what it copies past the string is written
// over later).
inline void CopyString(uint8_t* to, const uint8_t* from, int64_t count, int64_t room) {
  if (count <= 16 && room >= 16) {
    uint8_t chunk[16];
    std::memcpy(chunk, from, 16);
    std::memcpy(to, chunk, 16);
  } else {
    std::memmove(to, from, static_cast<size_t>(count));
  }
}

// The same decode as Decode (the same pixels, the same problems) from the joined stream.
bool DecodeFast(const CodeStream& stream, FastTable* table, int minCodeSize, uint8_t* pixels, int64_t count,
                const char** problem) {
  const int clearCode = 1 << minCodeSize, endCode = clearCode + 1, firstFree = clearCode + 2;
  const uint64_t totalBits = static_cast<uint64_t>(stream.length) * 8;
  uint64_t bitPos = 0;
  int codeSize = minCodeSize + 1, slot = firstFree, topSlot = 1 << codeSize;
  // The next code, or kEndOfData when the stream ends inside it.
  auto next = [&]() -> int {
    if (bitPos + static_cast<uint64_t>(codeSize) > totalBits) return kEndOfData;
    uint64_t window;
    std::memcpy(&window, stream.bytes + (bitPos >> 3), 8);
    int code = static_cast<int>((window >> (bitPos & 7)) & kMask[codeSize]);
    bitPos += static_cast<uint64_t>(codeSize);
    return code;
  };
  int64_t done = 0;
  int64_t oldPlace = 0;  // where the previous code's string began
  int32_t oldLength = 1;
  int c = next();
  while (c != endCode && c != kEndOfData) {
    if (c == clearCode) {
      codeSize = minCodeSize + 1;
      slot = firstFree;
      topSlot = 1 << codeSize;
      do c = next();
      while (c == clearCode);
      if (c == endCode || c == kEndOfData) break;
      if (c >= slot) c = 0;
      oldPlace = done;
      oldLength = 1;
      if (done < count) pixels[done++] = static_cast<uint8_t>(c);
      c = next();
      continue;
    }
    if (c > slot || (c == slot && slot >= topSlot)) {
      *problem = "LZW code outside the table";
      return false;
    }
    const int64_t start = done, room = count - done;
    int32_t length;
    if (c == slot) {
      // The previous string and its own first byte.
      length = oldLength + 1;
      if (room > 0) {
        int64_t take = std::min<int64_t>(oldLength, room);
        CopyString(pixels + done, pixels + oldPlace, take, room);
        if (length <= room) pixels[done + oldLength] = pixels[oldPlace];
        done += std::min<int64_t>(length, room);
      }
    } else if (c < firstFree) {
      length = 1;
      if (room > 0) pixels[done++] = static_cast<uint8_t>(c);
    } else {
      length = table->length[c];
      if (room > 0) {
        int64_t take = std::min<int64_t>(length, room);
        CopyString(pixels + done, pixels + table->place[c], take, room);
        done += take;
      }
    }
    if (slot < topSlot) {
      table->place[slot] = oldPlace;
      table->length[slot] = oldLength + 1;
      ++slot;
    }
    if (slot >= topSlot && codeSize < kMaxCodeSize) {
      topSlot <<= 1;
      ++codeSize;
    }
    oldPlace = start;
    oldLength = length;
    c = next();
  }
  if (done < count) *problem = "image data ends before the last pixel";
  return done >= count;
}

// Reads `count` bytes with single-byte reads; false at the end of the file.
bool ReadBytes(FileHandle file, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int b = FILE_Getc(file);
    if (b < 0) return false;
    out[i] = static_cast<uint8_t>(b);
  }
  return true;
}

// Header, screen descriptor and colour table into the record's palette.
bool ReadHeaderAndPalette(FileHandle file, const char* name, TImage** image) {
  uint8_t header[6], screen[7];
  if (!ReadBytes(file, header, 6)) return LOG_Error("Reading header from GIF file %s", name), false;
  if (std::memcmp(header, "GIF", 3) != 0) return LOG_Error("Not a GIF file %s", name), false;
  if (!ReadBytes(file, screen, 7)) return LOG_Error("Reading header from GIF file %s", name), false;
  *image = IMAGE_NewRecord();
  if (!*image) return LOG_Error("Error getting memory for TImage in GIF loading of %s", name), false;
  (*image)->palette = static_cast<uint8_t*>(GetMem(768));
  if (!(*image)->palette) return LOG_Error("Error getting memory for Paleta in GIF loading of %s", name), false;
  std::memset((*image)->palette, 0, 768);
  int entries = 2 << (screen[4] & 7);
  for (int i = 0; i < entries * 3; ++i) {
    int b = FILE_Getc(file);
    if (b < 0) return LOG_Error("Reading header from GIF file %s", name), false;
    (*image)->palette[i] = static_cast<uint8_t>(b >> 2);
  }
  return true;
}

// The image descriptor: refuses what this reader cannot decode, sizes the
// record and takes its bits (cleared).
bool ReadDescriptor(FileHandle file, const char* name, TImage* image) {
  uint8_t d[10];
  if (!ReadBytes(file, d, 10)) return LOG_Error("Reading header from GIF file %s", name), false;
  if (d[0] != 0x2C) return LOG_Error("GIF extension blocks before the image are not supported in %s", name), false;
  image->width = d[5] | d[6] << 8;
  image->height = d[7] | d[8] << 8;
  image->bitsPerPixel = 8;
  image->bytesPerRow = image->width;
  if (!IMAGE_SizeAllowed(image->width, image->height))
    return LOG_Error("Image size %ix%i out of range in GIF loading of %s", image->width, image->height, name), false;
  if (d[9] & 0x80) return LOG_Error("GIF local colour tables are not supported in %s", name), false;
  if (d[9] & 0x40) return LOG_Error("Interlaced GIF images are not supported in %s", name), false;
  uint32_t size = static_cast<uint32_t>(image->width) * static_cast<uint32_t>(image->height);
  image->bits = static_cast<uint8_t*>(GetMem(size));
  if (!image->bits) return LOG_Error("Error getting memory for Bits in GIF loading of %s", name), false;
  std::memset(image->bits, 0, size);
  LOG_Message("Width: %i Height: %i Color: %i", image->width, image->height, 8);
  return true;
}

// The reference: takes the three tables, decodes the pixels and gives the tables back.
bool DecodePixelsReference(FileHandle file, int minCodeSize, TImage* image, const char** problem, bool* noMemory) {
  GifDecoder d{};
  d.file = file;
  d.stack = static_cast<uint8_t*>(GetMem(kTableSize));
  d.suffix = static_cast<uint8_t*>(GetMem(kTableSize));
  d.prefix = static_cast<uint16_t*>(GetMem(kTableSize * sizeof(uint16_t)));
  bool ok = d.stack && d.suffix && d.prefix;
  *noMemory = !ok;
  if (ok) ok = Decode(&d, minCodeSize, image->bits, int64_t{image->width} * image->height, problem);
  if (d.stack) FreeMem(d.stack);
  if (d.suffix) FreeMem(d.suffix);
  if (d.prefix) FreeMem(d.prefix);
  return ok;
}

// The fast path: the joined stream and the table, decoded, given back.
bool DecodePixelsFast(FileHandle file, int minCodeSize, TImage* image, const char** problem, bool* noMemory) {
  CodeStream stream;
  auto* table = static_cast<FastTable*>(GetMem(sizeof(FastTable)));
  bool ok = table && ReadCodeStream(file, &stream);
  *noMemory = !ok;
  if (ok) ok = DecodeFast(stream, table, minCodeSize, image->bits, int64_t{image->width} * image->height, problem);
  if (stream.bytes) FreeMem(stream.bytes);
  if (table) FreeMem(table);
  return ok;
}

bool DecodePixels(FileHandle file, const char* name, TImage* image) {
  int minCodeSize = FILE_Getc(file);
  if (minCodeSize < 2 || minCodeSize > 9) return LOG_Error("Not a GIF file %s", name), false;
  const char* problem = nullptr;
  bool noMemory = false;
  bool ok = useReference ? DecodePixelsReference(file, minCodeSize, image, &problem, &noMemory)
                         : DecodePixelsFast(file, minCodeSize, image, &problem, &noMemory);
  if (noMemory) LOG_Error("Error getting memory for decode tables in GIF loading of %s", name);
  else if (!ok) LOG_Error("Corrupt GIF file %s: %s", name, problem);
  return ok;
}

}  // namespace

void GIF_UseReferenceDecoder(bool on) { useReference = on; }

TImage* GIF_Load(const char* name) {
  if (!name) {
    LOG_Error("Opening a GIF with NULL filename");
    return nullptr;
  }
  LOG_Begin("Loading GIF image %s", name);
  FileHandle file = nullptr;
  if (!FILE_Open(&file, name, "rb")) {
    LOG_Error("Opening a GIF file %s", name);
    return nullptr;
  }
  TImage* image = nullptr;
  bool ok = ReadHeaderAndPalette(file, name, &image) && ReadDescriptor(file, name, image) &&
            DecodePixels(file, name, image);
  if (!FILE_Close(file) && ok) {
    LOG_Error("Closing GIF file %s", name);
    ok = false;
  }
  if (!ok) {
    IMAGE_Free(image);
    return nullptr;
  }
  LOG_End();
  return image;
}
