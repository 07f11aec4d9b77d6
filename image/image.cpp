// Image record: loading by extension, the 8/24 → 32 conversions, the vertical
// flip and the release of an image.
// Depends on: runtime (log, mem, file), platform/names.h, the four readers.
#include "image/image.h"
#include "image/bmp.h"
#include "image/gif.h"
#include "image/jpeg.h"
#include "image/tga.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "platform/names.h"

#include <cstring>

namespace {

// Calls the reader that matches the extension; null for an unknown one.
TImage* ReadByExtension(const char* name, const char* extension) {
  if (NAME_EqualIgnoringCase(extension, "gif")) return GIF_Load(name);
  if (NAME_EqualIgnoringCase(extension, "bmp")) return BMP_Load(name);
  if (NAME_EqualIgnoringCase(extension, "tga")) return TGA_Load(name);
  if (NAME_EqualIgnoringCase(extension, "jpg")) return JPEG_Load(name);
  return nullptr;
}

// Shapes `dst` as a 32-bit copy of `src` and takes its bits; false when the
// memory is not there.
bool Make32(TImage* dst, const TImage* src) {
  dst->width = src->width;
  dst->height = src->height;
  dst->bytesPerRow = src->width * 4;
  dst->bitsPerPixel = 32;
  dst->palette = nullptr;
  dst->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(src->width) * 4u * static_cast<uint32_t>(src->height)));
  return dst->bits != nullptr;
}

// Converts a loaded image to the wanted depth into a new record and gives the
// loaded one back; null when there is no such conversion or it fails.
TImage* ConvertLoaded(TImage* loaded, int32_t wanted) {
  bool from8 = loaded->bitsPerPixel == 8 && wanted == 32;
  bool from24 = loaded->bitsPerPixel == 24 && wanted == 32;
  if (!from8 && !from24) {
    LOG_Error("IMAGE_Load can't convert an image of %i bpp to %i bpp", loaded->bitsPerPixel, wanted);
    IMAGE_Free(loaded);
    return nullptr;
  }
  TImage* converted = IMAGE_NewRecord();
  bool done = converted && (from8 ? IMAGE_8To32(converted, loaded) : IMAGE_24To32(converted, loaded));
  IMAGE_Free(loaded);
  if (done) return converted;
  if (converted) FreeMem(converted);
  return nullptr;
}

}  // namespace

TImage* IMAGE_NewRecord() {
  TImage* image = static_cast<TImage*>(GetMem(sizeof(TImage)));
  if (image) std::memset(image, 0, sizeof(TImage));
  return image;
}

bool IMAGE_SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height <= IMAGE_MAX_PIXELS;
}

TImage* IMAGE_Load(const char* fileName, int32_t wantedBpp, bool flip) {
  if (!fileName) {
    LOG_Error("Loading a NULL filename image?");
    return nullptr;
  }
  const char* extension = MISC_GetFileExtension(fileName);
  if (!extension) {
    LOG_Error("Bad extension returned from MISC_GetFileExtension in IMAGE_Load");
    return nullptr;
  }
  // A JPEG wanted at 32 bits is decoded straight into 32-bit pixels.
  TImage* image = wantedBpp == 32 && NAME_EqualIgnoringCase(extension, "jpg") ? JPEG_LoadWords(fileName)
                                                                             : ReadByExtension(fileName, extension);
  if (!image) return nullptr;
  if (image->bitsPerPixel != wantedBpp) {
    image = ConvertLoaded(image, wantedBpp);
    if (!image) return nullptr;
  }
  if (flip && !IMAGE_FlipV(image)) {
    IMAGE_Free(image);
    return nullptr;
  }
  return image;
}

bool IMAGE_24To32(TImage* dst, const TImage* src) {
  if (!dst) return LOG_ErrorFail("IMAGE_24To32 NULL destination");
  if (!src) return LOG_ErrorFail("IMAGE_24To32 NULL source");
  if (!src->bits) return LOG_ErrorFail("IMAGE_24To32 NULL source bits");
  if (src->bitsPerPixel != 24) return LOG_ErrorFail("IMAGE_24To32 source is not 24bpp");
  LOG_Message("Converting image 24 to 32");
  if (!Make32(dst, src)) return LOG_ErrorFail("IMAGE_24To32 Error getting memory from destination");
  const uint8_t* in = src->bits;
  uint32_t* out = reinterpret_cast<uint32_t*>(dst->bits);
  size_t count = static_cast<size_t>(src->width) * static_cast<size_t>(src->height);
  for (size_t i = 0; i < count; ++i, in += 3)
    out[i] = uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16;
  return true;
}

bool IMAGE_8To32(TImage* dst, const TImage* src) {
  if (!dst) return LOG_ErrorFail("IMAGE_8To32 NULL destination");
  if (!src) return LOG_ErrorFail("IMAGE_8To32 NULL source");
  if (!src->bits) return LOG_ErrorFail("IMAGE_8To32 NULL source bits");
  if (src->bitsPerPixel != 8) return LOG_ErrorFail("IMAGE_8To32 source is not 8bpp");
  if (!src->palette) return LOG_ErrorFail("IMAGE_8To32 source has no Paleta");
  LOG_Message("Converting image 8 to 32");
  if (!Make32(dst, src)) return LOG_ErrorFail("IMAGE_8To32 Error getting memory from destination");
  uint32_t colours[256];
  for (int p = 0; p < 256; ++p) {
    const uint8_t* entry = src->palette + p * 3;
    // Entries are 0-63, so × 4 stays within a byte; a stray larger value keeps to its own byte.
    colours[p] = uint32_t(uint8_t(entry[0] * 4)) << 16 | uint32_t(uint8_t(entry[1] * 4)) << 8 | uint8_t(entry[2] * 4);
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(dst->bits);
  size_t count = static_cast<size_t>(src->width) * static_cast<size_t>(src->height);
  for (size_t i = 0; i < count; ++i) out[i] = colours[src->bits[i]];
  return true;
}

bool IMAGE_FlipV(TImage* image) {
  if (!image) return LOG_ErrorFail("IMAGE_FlipV NULL source");
  if (!image->bits) return LOG_ErrorFail("IMAGE_FlipV NULL source bits");
  LOG_Message("Flipping image vertical");
  size_t rowBytes = static_cast<size_t>(image->bytesPerRow);
  uint8_t* row = rowBytes ? static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(rowBytes))) : nullptr;
  if (!row) return LOG_ErrorFail("IMAGE_FlipV Not enough memory for tmp exchange bits");
  LOG_Message("Flipping image");
  uint8_t* top = image->bits;
  uint8_t* bottom = image->bits + rowBytes * static_cast<size_t>(image->height > 0 ? image->height - 1 : 0);
  for (; top < bottom; top += rowBytes, bottom -= rowBytes) {
    std::memcpy(row, top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, row, rowBytes);
  }
  FreeMem(row);
  return true;
}

void IMAGE_Free(TImage* image) {
  if (!image) return;
  LOG_Message("Freeing image");
  if (image->bits) FreeMem(image->bits);
  if (image->palette) FreeMem(image->palette);
  FreeMem(image);
}
