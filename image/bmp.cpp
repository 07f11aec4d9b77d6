// Uncompressed BMP reader: the 14-byte file header, the information header,
// then width × bytes-per-pixel × height bytes from the data offset, unchanged.
// Depends on: image.h, runtime (log, mem, file).
#include "image/bmp.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoSize = 40;  // the part of the information header we look at

// The fields we use.
struct BmpHeader {
  int64_t dataOffset, width, height;
  int bitsPerPixel, compression;
};

int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24); }

BmpHeader ParseHeader(const uint8_t* file, const uint8_t* info) {
  return {static_cast<uint32_t>(Le32(file + 10)), Le32(info + 4), Le32(info + 8), info[14] | info[15] << 8,
          Le32(info + 16)};
}

// Uncompressed (plain or with bit-field masks), a whole-byte depth, positive
// sizes within bounds, rows without padding, and the data inside the file.
bool HeaderUsable(const BmpHeader& h, int fileSize, const char* name) {
  int bpp = h.bitsPerPixel;
  bool depthOk = bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
  if (!depthOk || (h.compression != 0 && h.compression != 3)) {
    LOG_Error("Unsupported BMP layout in %s (only uncompressed 24 or 32 bits)", name);
    return false;
  }
  if (!IMAGE_SizeAllowed(h.width, h.height)) {
    LOG_Error("Image size %ix%i out of range in BMP loading of %s", static_cast<int>(h.width),
              static_cast<int>(h.height), name);
    return false;
  }
  int64_t rowBytes = h.width * ((bpp + 1) / 8);
  if (rowBytes % 4 != 0) {
    LOG_Error("BMP rows with padding are not supported in %s", name);
    return false;
  }
  if (h.dataOffset < kFileHeaderSize + kInfoSize || fileSize - h.dataOffset < rowBytes * h.height) {
    LOG_Error("Truncated BMP file %s", name);
    return false;
  }
  return true;
}

// Builds the record and reads the rows from the data offset; null with a logged error.
TImage* ReadPixels(const BmpHeader& h, FileHandle file, const char* name) {
  TImage* image = IMAGE_NewRecord();
  if (!image) {
    LOG_Error("Error getting memory for TImage in BMP loading of %s", name);
    return nullptr;
  }
  image->width = static_cast<int32_t>(h.width);
  image->height = static_cast<int32_t>(h.height);
  image->bitsPerPixel = h.bitsPerPixel;
  image->bytesPerRow = image->width * ((h.bitsPerPixel + 1) / 8);
  image->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(image->bytesPerRow * image->height)));
  if (!image->bits) {
    LOG_Error("Error getting memory for Bits in BMP loading of %s", name);
    IMAGE_Free(image);
    return nullptr;
  }
  if (!FILE_Seek(file, static_cast<int>(h.dataOffset), 0) ||
      !FILE_Read(image->bits, image->bytesPerRow, image->height, file)) {
    LOG_Error("Truncated BMP file %s", name);
    IMAGE_Free(image);
    return nullptr;
  }
  return image;
}

// Reads and checks both headers; false with a logged error.
bool ReadHeader(FileHandle file, const char* name, BmpHeader* header) {
  uint8_t fileHeader[kFileHeaderSize], info[kInfoSize];
  int fileSize = FILE_Size(file);
  if (fileSize < kFileHeaderSize || !FILE_Read(fileHeader, 1, kFileHeaderSize, file) || fileHeader[0] != 'B' ||
      fileHeader[1] != 'M') {
    LOG_Error("Not a valid BMP file %s", name);
    return false;
  }
  if (fileSize < kFileHeaderSize + kInfoSize || !FILE_Read(info, 1, kInfoSize, file)) {
    LOG_Error("Truncated BMP file %s", name);
    return false;
  }
  *header = ParseHeader(fileHeader, info);
  LOG_Message("Width: %i Height: %i Color: %i", static_cast<int>(header->width), static_cast<int>(header->height),
              header->bitsPerPixel);
  return HeaderUsable(*header, fileSize, name);
}

}  // namespace

TImage* BMP_Load(const char* name) {
  if (!name) {
    LOG_Error("Openng a BMP with NULL filename");
    return nullptr;
  }
  LOG_Begin("Loading BMP File %s", name);
  FileHandle file = nullptr;
  if (!FILE_Open(&file, name, "rb")) {
    LOG_Error("Opening a BMP file %s", name);
    return nullptr;
  }
  BmpHeader header{};
  TImage* image = ReadHeader(file, name, &header) ? ReadPixels(header, file, name) : nullptr;
  FILE_Close(file);
  if (image) LOG_End();
  return image;
}
