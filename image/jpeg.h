// Baseline JFIF JPEG decoder: 8-bit samples, three components Y, Cb, Cr with
// ids 1, 2, 3, one interleaved scan, any sampling factors, restart intervals.
// Everything else is refused with diagnostic lines in the log.
// Depends on: image.h, jpeg_idct.h, runtime (log, mem, file).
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

// Reads a JPEG through the file layer into a 24-bit TImage; null with logged
// diagnostics otherwise. Called by IMAGE_Load for ".jpg".
TImage* JPEG_Load(const char* path);
// Reads the whole file through the file layer and decodes it into *picture.
bool JPEG_DecodeFile(const char* path, JPEG_Picture* picture);
// Decodes a JPEG held in memory into *picture (released with
// JPEG_FreePicture); false, with the reasons in the log, for anything else.
bool JPEG_Decode(const uint8_t* bytes, size_t size, JPEG_Picture* picture);
// Gives back a decoded picture's pixels.
void JPEG_FreePicture(JPEG_Picture* picture);

// Makes the decoder use its plain reference paths (bit-by-bit Huffman decode,
// reference inverse DCT) instead of the fast ones. For tests and benchmarks.
void JPEG_UseReferencePaths(bool reference);
