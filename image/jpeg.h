// Baseline JFIF JPEG decoder: 8-bit samples, three components Y, Cb, Cr with
// ids 1, 2, 3, one interleaved scan, any sampling factors, restart intervals.
// Everything else is refused with diagnostic lines in the log.
// Depends on: image.h, jpeg_idct.h, jpeg_colour.h, runtime (log, mem, file).
#pragma once
#include "image/image.h"

#include <cstddef>
#include <cstdint>

// A decoded picture: width × height pixels of three bytes blue, green, red,
// rows of exactly width × 3 bytes, top row first; pixels from the plain heap.
struct JPEG_Picture {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

// Pixel layouts a decode can write: 3 bytes blue, green, red, or 32-bit words
// 0x00RRGGBB with a zero fourth byte (the engine's format).
enum class JPEG_Layout { Bgr24, Words32 };

// Gives the memory for a decoded picture once its size is known: height rows
// of width × 3 or × 4 bytes without gaps, top row first; null stops the decode.
using JPEG_Target = uint8_t* (*)(void* context, int32_t width, int32_t height);

// Reads a JPEG through the file layer into a 24-bit TImage; null with logged
// diagnostics otherwise. Called by IMAGE_Load for ".jpg".
TImage* JPEG_Load(const char* path);
// The same straight into a 32-bit TImage (no 24-bit copy on the way), with the
// log lines of JPEG_Load followed by those of the 24 to 32 conversion it
// replaces. Called by IMAGE_Load for ".jpg" when 32 bits are wanted.
TImage* JPEG_LoadWords(const char* path);
// Reads the whole file through the file layer and decodes it into *picture.
bool JPEG_DecodeFile(const char* path, JPEG_Picture* picture);
// Decodes a JPEG held in memory into *picture (released with
// JPEG_FreePicture); false, with the reasons in the log, for anything else.
bool JPEG_Decode(const uint8_t* bytes, size_t size, JPEG_Picture* picture);
// Gives back a decoded picture's pixels.
void JPEG_FreePicture(JPEG_Picture* picture);
// Decodes a JPEG held in memory straight into the memory that `target` gives,
// in the layout asked for; false, with the reasons in the log, for anything
// else (whatever was written is then of no use).
bool JPEG_DecodeInto(const uint8_t* bytes, size_t size, JPEG_Layout layout, JPEG_Target target, void* context);
