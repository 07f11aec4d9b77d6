// Colour conversion of the JPEG decoder, one output row at a time: Y, Cb, Cr
// samples to blue-green-red pixels, as 3 bytes each or as 32-bit words
// 0x00RRGGBB (the engine's pixel format). R = Y + 1.402 Cr', G = Y - 0.34414
// Cb' - 0.71414 Cr', B = Y + 1.772 Cb' (Cb' = Cb - 128, Cr' = Cr - 128) in
// fixed point with 16 fraction bits, rounded to the nearest level and clamped
// to 0..255. Plain code and vector code (SSE2, or AVX2 when the processor has
// it) that gives the same bytes.
// Depends on: runtime/simd.h.
#pragma once
#include <cstdint>

// Converts `width` pixels: luma[j], and chroma sample j / chromaStep of cb and
// cr, into `out` with `bytesPerPixel` 3 (blue, green, red) or 4 (a word with a
// zero fourth byte). Vector code for chromaStep 1 and 2, the plain loop else.
void JPEG_ColourRow(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                    uint8_t* out, int bytesPerPixel);
// The same one pixel at a time: the reference of the vector code.
void JPEG_ColourRowPlain(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaStep, int width,
                         uint8_t* out, int bytesPerPixel);
