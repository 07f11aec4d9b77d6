// Frame-sized pictures.
#include "scenes/frame_picture.h"
#include "image/image.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "video/view.h"

#include <algorithm>
#include <cstring>

namespace {

// Source coordinate of a target pixel's centre, in 16.16 fixed point, held to
// the source's extent so that neighbours are never read outside it.
int64_t SourcePosition(int32_t target, int32_t targetSize, int32_t sourceSize) {
  // Pixel centres are matched: (target + 0.5) x source / target size - 0.5, times 65536. Going
  // from 400 to 800, target 1 gives 49152 - 32768 = 16384, a quarter of the way from pixel 0 to
  // pixel 1. Target 0 gives -16384 and is held to 0.
  int64_t position = ((2 * static_cast<int64_t>(target) + 1) * sourceSize * 65536) / (2 * targetSize) - 32768;
  return std::clamp<int64_t>(position, 0, static_cast<int64_t>(sourceSize - 1) * 65536);
}

// Each of the four bytes is blended on its own, and adding 128 rounds to nearest. Bytes 10 and 20
// with weight 64 give (1920 + 1280 + 128) >> 8 = 13. Weight 0 returns a unchanged, and the largest
// result is 255, so no byte spills into the next.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {  // weight 0-256 toward b
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
    out |= ((va * (256 - weight) + vb * weight + 128) >> 8) << shift;
  }
  return out;
}

void ResampleBilinear(const TImage* source, TImage* target) {
  auto* out = reinterpret_cast<uint32_t*>(target->bits);
  for (int32_t y = 0; y < target->height; ++y) {
    int64_t sy = SourcePosition(y, target->height, source->height);
    // On the last source row y0 + 1 would lie outside the picture, so y1 falls back to y0; the
    // fraction there is 0 anyway.
    auto y0 = static_cast<int32_t>(sy >> 16), y1 = std::min(y0 + 1, source->height - 1);
    // The top 8 bits of the fraction become the weight, 0 to 255.
    auto wy = static_cast<uint32_t>((sy & 0xFFFF) >> 8);
    const auto* row0 = reinterpret_cast<const uint32_t*>(source->bits + static_cast<int64_t>(y0) * source->bytesPerRow);
    const auto* row1 = reinterpret_cast<const uint32_t*>(source->bits + static_cast<int64_t>(y1) * source->bytesPerRow);
    for (int32_t x = 0; x < target->width; ++x) {
      int64_t sx = SourcePosition(x, target->width, source->width);
      auto x0 = static_cast<int32_t>(sx >> 16), x1 = std::min(x0 + 1, source->width - 1);
      auto wx = static_cast<uint32_t>((sx & 0xFFFF) >> 8);
      // Target rows are addressed by width alone, which relies on FRAMEPIC_NewLike leaving no
      // padding between rows. Source rows go through bytesPerRow.
      out[static_cast<int64_t>(y) * target->width + x] =
          Mix(Mix(row0[x0], row0[x1], wx), Mix(row1[x0], row1[x1], wx), wy);
    }
  }
}

// Copies whole bytes without blending, because the average of two palette indices may stand for an
// unrelated colour.
void ResampleNearest(const TImage* source, TImage* target) {
  for (int32_t y = 0; y < target->height; ++y) {
    // The division rounds down, so the result stays below the source height. From 300 rows to 600,
    // target rows 0 and 1 both read source row 0.
    auto sy = static_cast<int32_t>((static_cast<int64_t>(y) * source->height) / target->height);
    const uint8_t* row = source->bits + static_cast<int64_t>(sy) * source->bytesPerRow;
    uint8_t* out = target->bits + static_cast<int64_t>(y) * target->bytesPerRow;
    for (int32_t x = 0; x < target->width; ++x)
      out[x] = row[(static_cast<int64_t>(x) * source->width) / target->width];
  }
}

}  // namespace

// The size is not checked here and the byte count is computed in 32 bits, so callers pass it
// through IMAGE_SizeAllowed first. The caller owns the result.
TImage* FRAMEPIC_NewLike(const TImage* image, int32_t width, int32_t height) {
  TImage* target = IMAGE_NewRecord();
  if (!target) return nullptr;
  target->width = width;
  target->height = height;
  target->bitsPerPixel = image->bitsPerPixel;
  target->bytesPerRow = width * (image->bitsPerPixel / 8);
  target->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(target->bytesPerRow) * static_cast<uint32_t>(height)));
  if (image->palette) {
    target->palette = static_cast<uint8_t*>(GetMem(256 * 3));
    if (target->palette) std::memcpy(target->palette, image->palette, 256 * 3);
  }
  // A palette that could not be copied counts as failure too, and the half-built picture is freed
  // whole.
  if (!target->bits || (image->palette && !target->palette)) {
    IMAGE_Free(target);
    return nullptr;
  }
  return target;
}

TImage* FRAMEPIC_Resample(const TImage* image, int32_t width, int32_t height) {
  if (!image || (image->bitsPerPixel != 8 && image->bitsPerPixel != 32) || image->width <= 0 ||
      image->height <= 0 || !IMAGE_SizeAllowed(width, height))
    return nullptr;
  TImage* target = FRAMEPIC_NewLike(image, width, height);
  if (!target) return nullptr;
  int32_t bytes = image->bitsPerPixel / 8;
  // The test above let only 8 and 32 bits through, so anything but 4 bytes here means one byte per
  // pixel.
  if (bytes == 4)
    ResampleBilinear(image, target);
  else
    ResampleNearest(image, target);
  return target;
}

TImage* FRAMEPIC_Load(const char* name, int32_t bpp, bool flip) {
  TImage* image = IMAGE_Load(name, bpp, flip);
  if (!image) return nullptr;
  // A picture that already fits is handed over as loaded, without a copy.
  if (image->width == GBL_Width && image->height == GBL_Height) return image;
  LOG_Message("Resampling %s from %ix%i to the frame, %ix%i", name, image->width, image->height, GBL_Width,
              GBL_Height);
  TImage* resampled = FRAMEPIC_Resample(image, GBL_Width, GBL_Height);
  // Freed before the result is tested, so the loaded picture is released on success and failure
  // alike.
  IMAGE_Free(image);
  if (!resampled) LOG_Error("Could not resample %s to %ix%i", name, GBL_Width, GBL_Height);
  return resampled;
}
