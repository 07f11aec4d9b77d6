// Uncompressed TGA reader: an 18-byte header, then the pixel rows copied
// unchanged (the orientation bit is ignored; the production's files match).
// Depends on: image.h, runtime (log, mem, file).
#include "image/tga.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"

namespace {

constexpr int kHeaderSize = 18;

// What the header says, with the fields that decide whether we can read it.
struct TgaHeader {
  int idLength, colourMapType, imageType;
  int width, height, bitsPerPixel;
};

TgaHeader ParseHeader(const uint8_t* h) {
  return {h[0], h[1], h[2], h[12] | h[13] << 8, h[14] | h[15] << 8, h[16]};
}

// Uncompressed true-colour (2) or grey (3), no ID field, no colour map, a depth
// whose rows are whole bytes.
bool LayoutSupported(const TgaHeader& h) {
  bool depthOk = h.bitsPerPixel == 8 || h.bitsPerPixel == 15 || h.bitsPerPixel == 16 ||
                 h.bitsPerPixel == 24 || h.bitsPerPixel == 32;
  return h.idLength == 0 && h.colourMapType == 0 && (h.imageType == 2 || h.imageType == 3) && depthOk;
}

// Checks the header against what we read and the data there is; logs why not.
bool HeaderUsable(const TgaHeader& h, int fileSize, const char* name) {
  if (!LayoutSupported(h)) {
    LOG_Error("Unsupported TGA layout in %s (only uncompressed true-colour without ID or colour map)", name);
    return false;
  }
  if (!IMAGE_SizeAllowed(h.width, h.height)) {
    LOG_Error("Image size %ix%i out of range in TGA load of file %s", h.width, h.height, name);
    return false;
  }
  int64_t needed = int64_t{h.width} * ((h.bitsPerPixel + 1) / 8) * h.height;
  if (fileSize - kHeaderSize < needed) {
    LOG_Error("Reading in TGA load of file %s", name);
    return false;
  }
  return true;
}

// Builds the record and reads the rows; null with a logged error.
TImage* ReadPixels(const TgaHeader& h, FileHandle file, const char* name) {
  TImage* image = IMAGE_NewRecord();
  if (!image) {
    LOG_Error("Getting memory for TImage in TGA load of file %s", name);
    return nullptr;
  }
  image->width = h.width;
  image->height = h.height;
  image->bitsPerPixel = h.bitsPerPixel;
  image->bytesPerRow = h.width * ((h.bitsPerPixel + 1) / 8);
  image->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(image->bytesPerRow * h.height)));
  if (!image->bits) {
    LOG_Error("Getting memory for Bits in TGA load of file %s", name);
    IMAGE_Free(image);
    return nullptr;
  }
  if (!FILE_Read(image->bits, image->bytesPerRow, h.height, file)) {
    LOG_Error("Reading in TGA load of file %s", name);
    IMAGE_Free(image);
    return nullptr;
  }
  return image;
}

}  // namespace

TImage* TGA_Load(const char* name) {
  if (!name) {
    LOG_Error("Opening a TGA with NULL filename");
    return nullptr;
  }
  LOG_Begin("Loading TGA image %s", name);
  FileHandle file = nullptr;
  if (!FILE_Open(&file, name, "rb")) {
    LOG_Error("Can't load %s", name);
    return nullptr;
  }
  uint8_t raw[kHeaderSize];
  int fileSize = FILE_Size(file);
  if (fileSize < kHeaderSize || !FILE_Read(raw, 1, kHeaderSize, file)) {
    LOG_Error("Getting header info in TGA load of file %s", name);
    FILE_Close(file);
    return nullptr;
  }
  TgaHeader header = ParseHeader(raw);
  LOG_Message("Width: %i Height: %i Bpp: %i", header.width, header.height, header.bitsPerPixel);
  TImage* image = HeaderUsable(header, fileSize, name) ? ReadPixels(header, file, name) : nullptr;
  if (!FILE_Close(file) && image) {
    LOG_Error("Closing in TGA load of file %s", name);
    IMAGE_Free(image);
    return nullptr;
  }
  if (image) LOG_End();
  return image;
}
