// Artwork for frames of other sizes than 400 × 300. Our generators make every
// picture twice: at the size the scenes are written for, and larger (the
// backdrops and masks wide, 16:9, and at high resolution; the smoke, flare
// and font rasters at several times their size). On a 400 × 300 frame the
// scenes load the first as they always did; on any other frame they load the
// large one and resample it down to the frame with a tent filter as wide as
// the reduction (an area average), so nothing is ever enlarged from 400 × 300.
// Depends on: image, runtime (log, memory), video (current view), scenes (scale rule).
#pragma once
#include <cstdint>

struct TImage;

// The wide artwork covers these base units (400 × 300 frame pixels) around
// the frame's centre (200, 150): a 16:9 scene whose middle 4:3 is the 400 × 300 picture.
constexpr double ART_WIDE_UNITS_X = 1600.0 / 3.0;
constexpr double ART_WIDE_UNITS_Y = 300.0;

// Resamples `image` (8 or 32 bits per pixel) to width × height: target pixel
// (x, y) is centred on source position (x0 + (x + 0.5) × stepX, y0 + (y + 0.5) × stepY)
// in source pixels, filtered by a tent as wide as the larger of one source
// pixel and one step (positions outside the source take its edge). A new image
// (8-bit pictures keep their palette), or null when a size is not allowed or
// memory runs out.
TImage* ART_Resample(const TImage* image, int32_t width, int32_t height, double x0, double y0, double stepX,
                     double stepY);
// The whole of `image` resampled to width × height.
TImage* ART_ResampleWhole(const TImage* image, int32_t width, int32_t height);
// A frame-sized backdrop or mask: at 400 × 300 `name` loaded as FRAMEPIC_Load
// does; on other frames `wideName` (the wide artwork) mapped onto the frame by
// the scale rule (the 400 × 300 composition scaled by s in the middle, the
// artwork scaled further only when it would not cover the frame) and
// resampled. When the wide artwork is missing, `name` resampled to the frame.
// `bpp` 8 or 32. Null, with an error logged, when nothing can be loaded.
TImage* ART_LoadBackdrop(const char* name, const char* wideName, int32_t bpp);
// A picture made at 400 × 300 size `width` × `height`: at s = 1 `name` as it
// loads; otherwise `largeName` resampled as a whole to width × height scaled
// by s (`name` resampled when the large one is missing). Null, with an error
// logged, when nothing can be loaded.
TImage* ART_LoadScaled(const char* name, const char* largeName, int32_t bpp, int32_t width, int32_t height,
                       float s);
