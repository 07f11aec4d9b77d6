// Writers of 32-bit pictures (0x00RRGGBB words, top row first) as binary PPM
// and as PNG, for imgconv and the tests.
// Depends on: image.h, libpng.
#pragma once
#include "image/image.h"

#include <string>

// Writes a 32-bit image as a binary PPM (P6, maxval 255); false with a reason.
bool PICTURE_WritePpm(const TImage& image, const char* path, std::string* problem);
// Writes a 32-bit image as an 8-bit RGB PNG; false with a reason.
bool PICTURE_WritePng(const TImage& image, const char* path, std::string* problem);
