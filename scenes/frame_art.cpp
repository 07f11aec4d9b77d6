// Large-frame artwork: loading and the tent-filter resampler.
#include "scenes/frame_art.h"
#include "image/image.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "scenes/frame_picture.h"
#include "scenes/frame_scale.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One target position's taps: source indices [first, first + weights.size()).
struct Taps {
  // A window reaching past the source is folded onto its edge pixels, so first and the index of
  // the last weight stay inside the source and callers can read pixels without a bounds test.
  int32_t first = 0;
  std::vector<float> weights;
};

// The taps of `count` target positions along one axis of a `size`-long source.
std::vector<Taps> MakeTaps(int32_t count, int32_t size, double origin, double step) {
  // Source pixel j has its centre at j + 0.5. For a source of 8 reduced to 4, step is 2 and radius
  // 2. Target 0 is centred on 1.0, and positions -1, 0, 1 and 2 get 0.25, 0.75, 0.75 and 0.25.
  // Position -1 is added to pixel 0, so after division by the total of 2 the weights are 0.5,
  // 0.375, 0.125 and 0.
  std::vector<Taps> taps(static_cast<size_t>(count));
  // The radius never drops below one source pixel. When enlarging, a tent as narrow as the step
  // could fall between two pixel centres and catch neither.
  double radius = std::max(1.0, std::fabs(step));
  for (int32_t i = 0; i < count; ++i) {
    double centre = origin + (i + 0.5) * step;
    auto lo = static_cast<int64_t>(std::floor(centre - radius - 0.5)), hi = static_cast<int64_t>(std::ceil(centre + radius - 0.5));
    // Positions far outside the source take its edge: clamp the window first.
    lo = std::clamp<int64_t>(lo, -1, size);
    // Using lo as the lower bound keeps the window from turning inside out when it lies wholly
    // outside the source.
    hi = std::clamp<int64_t>(hi, lo, size + 1);
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = static_cast<int32_t>(std::clamp<int64_t>(lo, 0, size - 1));
    int32_t last = static_cast<int32_t>(std::clamp<int64_t>(hi, 0, size - 1));
    t.weights.assign(static_cast<size_t>(last - t.first + 1), 0.0f);
    double total = 0;
    for (int64_t j = lo; j <= hi; ++j) {
      double w = 1.0 - std::fabs(centre - (static_cast<double>(j) + 0.5)) / radius;
      if (w <= 0) continue;
      auto k = static_cast<int32_t>(std::clamp<int64_t>(j, 0, size - 1));
      // Added rather than assigned, because several positions beyond an edge can share the same
      // edge pixel.
      t.weights[static_cast<size_t>(k - t.first)] += static_cast<float>(w);
      total += w;
    }
    if (total <= 0) {  // a centre beyond the edge: its nearest pixel
      auto k = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(std::floor(centre)), 0, size - 1));
      t.weights[static_cast<size_t>(k - t.first)] = 1.0f;
      total = 1.0;
    }
    // Dividing by the total makes the weights sum to 1, so flat areas keep their value even where
    // part of the tent was cut off.
    for (float& w : t.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

// The source row filtered across: `channels` floats per target column.
void FilterRow(const uint8_t* row, int32_t channels, const std::vector<Taps>& columns, float* out) {
  // The output holds unrounded floats; rounding waits until the rows are combined too, so it
  // happens once per target byte.
  for (size_t x = 0; x < columns.size(); ++x) {
    const Taps& t = columns[x];
    for (int32_t c = 0; c < channels; ++c) {
      float sum = 0;
      for (size_t k = 0; k < t.weights.size(); ++k) sum += t.weights[k] * row[(t.first + static_cast<int64_t>(k)) * channels + c];
      out[x * static_cast<size_t>(channels) + static_cast<size_t>(c)] = sum;
    }
  }
}

// The tent is applied in two passes, across each source row and then down the columns, which costs
// the sum of the two tap counts per pixel instead of their product. Source and target must have
// the same depth. Bytes are averaged as plain numbers, so an 8-bit picture needs a palette whose
// neighbouring indices look alike.
void Filter(const TImage* source, TImage* target, double x0, double y0, double stepX, double stepY) {
  int32_t channels = source->bitsPerPixel / 8;
  std::vector<Taps> columns = MakeTaps(target->width, source->width, x0, stepX);
  std::vector<Taps> rows = MakeTaps(target->height, source->height, y0, stepY);
  // Filtered source rows, made when first needed and dropped once passed (rows only move down).
  std::vector<std::vector<float>> cache(static_cast<size_t>(source->height));
  size_t rowFloats = static_cast<size_t>(target->width) * static_cast<size_t>(channels);
  int32_t dropped = 0;
  for (int32_t y = 0; y < target->height; ++y) {
    const Taps& t = rows[static_cast<size_t>(y)];
    // Swapping with an empty vector gives the memory back, which clear() need not do. Dropping
    // rows here is valid only because stepY is positive, so a later target row never starts at an
    // earlier source row.
    for (; dropped < t.first; ++dropped) std::vector<float>().swap(cache[static_cast<size_t>(dropped)]);
    uint8_t* out = target->bits + static_cast<int64_t>(y) * target->bytesPerRow;
    std::vector<float> sum(rowFloats, 0.0f);
    for (size_t k = 0; k < t.weights.size(); ++k) {
      std::vector<float>& filtered = cache[static_cast<size_t>(t.first) + k];
      // An empty entry marks a row not filtered yet. Neighbouring target rows whose tents overlap
      // reuse the result.
      if (filtered.empty()) {
        filtered.resize(rowFloats);
        FilterRow(source->bits + static_cast<int64_t>(t.first + static_cast<int32_t>(k)) * source->bytesPerRow, channels,
                  columns, filtered.data());
      }
      for (size_t i = 0; i < rowFloats; ++i) sum[i] += t.weights[k] * filtered[i];
    }
    for (size_t i = 0; i < rowFloats; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
  }
}

// The frame-sized resampling of wide artwork by the scale rule.
TImage* MapWide(const TImage* art) {
  double s = SCALE_Factor();
  // At 800 x 600 the three ratios are 2, 1.5 and 2, so a is 2. At 2400 x 1000 they are about 3.33,
  // 4.5 and 3.33, so a is 4.5 and the art is cropped above and below.
  double a = std::max({s, GBL_Width / ART_WIDE_UNITS_X, GBL_Height / ART_WIDE_UNITS_Y});  // the art covers the frame
  double stepX = art->width / (a * ART_WIDE_UNITS_X), stepY = art->height / (a * ART_WIDE_UNITS_Y);
  // The origin puts the middle of the art on the middle of the frame. Art 3840 wide on an 800 x
  // 600 frame has stepX 3.6 and x0 = 1920 - 400 x 3.6 = 480, which leaves out 480 columns on each
  // side.
  double x0 = art->width / 2.0 - GBL_Width / 2.0 * stepX, y0 = art->height / 2.0 - GBL_Height / 2.0 * stepY;
  return ART_Resample(art, GBL_Width, GBL_Height, x0, y0, stepX, stepY);
}

}  // namespace

TImage* ART_Resample(const TImage* image, int32_t width, int32_t height, double x0, double y0, double stepX,
                     double stepY) {
  // Writing the step tests as !(step > 0) also turns away NaN. The row cache in Filter depends on
  // a positive stepY.
  if (!image || (image->bitsPerPixel != 8 && image->bitsPerPixel != 32) || image->width <= 0 ||
      image->height <= 0 || !image->bits || !IMAGE_SizeAllowed(width, height) || !(stepX > 0) || !(stepY > 0))
    return nullptr;
  TImage* target = FRAMEPIC_NewLike(image, width, height);
  if (!target) return nullptr;
  Filter(image, target, x0, y0, stepX, stepY);
  return target;
}

TImage* ART_ResampleWhole(const TImage* image, int32_t width, int32_t height) {
  // Tested here as well as in ART_Resample, since the steps below read the image and divide by the
  // size first.
  if (!image || width <= 0 || height <= 0) return nullptr;
  return ART_Resample(image, width, height, 0.0, 0.0, static_cast<double>(image->width) / width,
                      static_cast<double>(image->height) / height);
}

TImage* ART_LoadBackdrop(const char* name, const char* wideName, int32_t bpp) {
  // Both sides are compared instead of the scale factor, because a 500 x 300 frame also has factor
  // 1 yet needs the wide art.
  if (GBL_Width == SCALE_BASE_WIDTH && GBL_Height == SCALE_BASE_HEIGHT) return FRAMEPIC_Load(name, bpp, false);
  TImage* art = IMAGE_Load(wideName, bpp, false);
  if (!art) {
    LOG_Message("No %s: %s resampled to the frame", wideName, name);
    return FRAMEPIC_Load(name, bpp, false);
  }
  LOG_Message("Resampling %s from %ix%i to the frame, %ix%i", wideName, art->width, art->height, GBL_Width, GBL_Height);
  TImage* frame = MapWide(art);
  IMAGE_Free(art);
  if (!frame) LOG_Error("Could not resample %s to %ix%i", wideName, GBL_Width, GBL_Height);
  return frame;
}

TImage* ART_LoadScaled(const char* name, const char* largeName, int32_t bpp, int32_t width, int32_t height,
                       float s) {
  // The picture is returned at whatever size it has in the file, so a caller relying on width x
  // height must check it.
  if (s == 1.0f) return IMAGE_Load(name, bpp, false);
  int32_t w = SCALE_Size(width, s), h = SCALE_Size(height, s);
  TImage* art = IMAGE_Load(largeName, bpp, false);
  // Remembers which file was really resampled, for the error message.
  const char* used = largeName;
  if (!art) {
    LOG_Message("No %s: %s resampled instead", largeName, name);
    art = IMAGE_Load(name, bpp, false);
    used = name;
  }
  if (!art) return nullptr;
  TImage* scaled = ART_ResampleWhole(art, w, h);
  IMAGE_Free(art);
  if (!scaled) LOG_Error("Could not resample %s to %ix%i", used, w, h);
  return scaled;
}
