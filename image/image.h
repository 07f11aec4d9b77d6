// Image record, loading by extension and the pixel conversions.
// Depends on: runtime (log, mem, file), platform/names.h; the readers tga, bmp, gif and jpeg.
#pragma once
#include <cstdint>

// A loaded picture. The record, the palette and the bits are separate GetMem blocks.
struct TImage {
  int32_t width;         // pixels per row
  int32_t height;        // rows
  int32_t bitsPerPixel;  // 8, 24 or 32 (a TGA or BMP may also report 15 or 16)
  int32_t bytesPerRow;   // width * ((bitsPerPixel + 1) / 8); rows follow without gaps
  uint8_t* palette;      // 8-bit GIF pictures: 256 × (red, green, blue), each 0-63; else null
  uint8_t* bits;         // the pixel rows
};

// Largest picture any reader accepts (width × height): 64 Mi pixels, so that
// a 32-bit copy (256 MiB) and every decoder plane stay well inside GetMem's
// 32-bit sizes. Larger sizes in a file header are refused with a logged error.
constexpr int64_t IMAGE_MAX_PIXELS = int64_t{1} << 26;

// Loads a JPEG, TGA, BMP or GIF file (by extension, ignoring case) through the
// file layer, converted to `wantedBpp` when asked (32 from 8 or 24) and flipped
// upside down when asked. Null, with a logged reason, on failure (also when the
// wanted depth has no conversion from the file's depth).
TImage* IMAGE_Load(const char* fileName, int32_t wantedBpp, bool flip);
// Fills `destination` with a 32-bit copy of a 24-bit picture.
bool IMAGE_24To32(TImage* destination, const TImage* source);
// Fills `destination` with a 32-bit copy of an 8-bit picture through its palette.
bool IMAGE_8To32(TImage* destination, const TImage* source);
// Reverses the order of the rows in place.
bool IMAGE_FlipV(TImage* image);
// Gives back the image's bits and palette and the record itself (callers
// never reuse a freed record).
void IMAGE_Free(TImage* image);

// A new zeroed record from GetMem, or null (GetMem has reported why). Used by
// the readers.
TImage* IMAGE_NewRecord();
// True when a width × height picture lies within 1..IMAGE_MAX_PIXELS pixels.
bool IMAGE_SizeAllowed(int64_t width, int64_t height);
