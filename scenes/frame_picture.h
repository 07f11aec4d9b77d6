// Frame-sized pictures: backgrounds and masks that the scenes expect at the
// size of the frame, resampled at load when the file has another size.
// Depends on: image, runtime (log, mem), video/view.h (the current frame size).
#pragma once
#include <cstdint>

struct TImage;

// IMAGE_Load, then, when the picture is not GBL_Width x GBL_Height, a copy
// resampled to that size (bilinear for 32 bits, nearest for 8 bits) with one
// log line. Null when the load or the copy fails. Called by the scenes' Init.
TImage* FRAMEPIC_Load(const char* name, int32_t bpp, bool flip);
