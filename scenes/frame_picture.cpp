// Frame-sized pictures: load, then resample to the current frame when needed.
#include "scenes/frame_picture.h"
#include "image/image.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "video/view.h"

#include <cstring>

namespace {

// One channel at (fx, fy) of a 32-bit picture, bilinear between its four
// neighbours; fx and fy lie inside the picture.
uint32_t Bilinear(const TImage& src, float fx, float fy) {
  int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  int32_t x1 = x0 + 1 < src.width ? x0 + 1 : x0, y1 = y0 + 1 < src.height ? y0 + 1 : y0;
  float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
  const auto* rows = reinterpret_cast<const uint32_t*>(src.bits);
  uint32_t p[4] = {rows[y0 * src.width + x0], rows[y0 * src.width + x1], rows[y1 * src.width + x0],
                   rows[y1 * src.width + x1]};
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>((p[i] >> shift) & 0xFF);
    float top = c[0] + (c[1] - c[0]) * ax, bottom = c[2] + (c[3] - c[2]) * ax;
    out |= static_cast<uint32_t>(top + (bottom - top) * ay + 0.5f) << shift;
  }
  return out;
}

// Source coordinate of destination pixel i when `from` pixels map onto `to`
// (pixel centres aligned), clamped to the picture.
float SourceAt(int32_t i, int32_t from, int32_t to) {
  float s = (static_cast<float>(i) + 0.5f) * static_cast<float>(from) / static_cast<float>(to) - 0.5f;
  float last = static_cast<float>(from - 1);
  return s < 0.0f ? 0.0f : (s > last ? last : s);
}

// A width x height copy of `src` (8 or 32 bits); null when memory runs out.
TImage* Resampled(const TImage& src, int32_t width, int32_t height) {
  int32_t bytes = src.bitsPerPixel == 32 ? 4 : 1;
  TImage* out = IMAGE_NewRecord();
  if (!out) return nullptr;
  out->width = width;
  out->height = height;
  out->bitsPerPixel = src.bitsPerPixel;
  out->bytesPerRow = width * bytes;
  out->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(out->bytesPerRow) * static_cast<uint32_t>(height)));
  if (src.palette) {
    out->palette = static_cast<uint8_t*>(GetMem(768));
    if (out->palette) std::memcpy(out->palette, src.palette, 768);
  }
  if (!out->bits || (src.palette && !out->palette)) {
    IMAGE_Free(out);
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y) {
    float fy = SourceAt(y, src.height, height);
    for (int32_t x = 0; x < width; ++x) {
      float fx = SourceAt(x, src.width, width);
      if (bytes == 4) {
        reinterpret_cast<uint32_t*>(out->bits)[y * width + x] = Bilinear(src, fx, fy);
      } else {
        int32_t sx = static_cast<int32_t>(fx + 0.5f), sy = static_cast<int32_t>(fy + 0.5f);
        out->bits[y * width + x] = src.bits[sy * src.bytesPerRow + sx];
      }
    }
  }
  return out;
}

}  // namespace

TImage* FRAMEPIC_Load(const char* name, int32_t bpp, bool flip) {
  TImage* image = IMAGE_Load(name, bpp, flip);
  if (!image || (image->width == GBL_Width && image->height == GBL_Height)) return image;
  if (GBL_Width <= 0 || GBL_Height <= 0 || (image->bitsPerPixel != 32 && image->bitsPerPixel != 8)) {
    LOG_Error("Can't fit %s (%ix%i, %i bpp) to the frame", name, image->width, image->height,
              image->bitsPerPixel);
    IMAGE_Free(image);
    return nullptr;
  }
  LOG_Message("Resampling %s from %ix%i to %ix%i", name, image->width, image->height, GBL_Width, GBL_Height);
  TImage* fitted = Resampled(*image, GBL_Width, GBL_Height);
  IMAGE_Free(image);
  return fitted;
}
