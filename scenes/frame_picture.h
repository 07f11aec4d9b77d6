// Pictures that a scene expects at the size of the frame (backgrounds, masks):
// loaded like any picture and, when their size differs from the current view's,
// resampled to it at load, so that every scene runs at any frame size.
// Depends on: image, runtime (log, memory), video (current view).
#pragma once
#include <cstdint>

struct TImage;

// Loads `name` as IMAGE_Load does (bpp 8 or 32, flip) and returns it at
// GBL_Width × GBL_Height: resampled bilinearly (32-bit) or to the nearest pixel
// (8-bit, the palette kept) when it has another size, with one log line. Null,
// with an error logged, when loading or resampling fails. Free with IMAGE_Free.
TImage* FRAMEPIC_Load(const char* name, int32_t bpp, bool flip);
// Resamples `image` (8 or 32 bits per pixel) to width × height; a new image, or
// null when the size is not allowed or memory runs out. The source stays.
TImage* FRAMEPIC_Resample(const TImage* image, int32_t width, int32_t height);
// A new picture of width × height with `image`'s depth and a copy of its
// palette, pixels not yet written; null (nothing kept) when memory runs out.
// Used by the resamplers here and in frame_art.
TImage* FRAMEPIC_NewLike(const TImage* image, int32_t width, int32_t height);
