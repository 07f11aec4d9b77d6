// Frames in the encoder's own format: planar YUV 4:2:0 with studio-range
// BT.601 levels (Y 16-235, U and V 16-240 around 128), what ffmpeg makes of
// our BGR frames by itself. Converting here, with vector code on the writer
// thread, spares the encoder a single-threaded conversion and sends 1.5
// bytes a pixel through the pipe instead of 4.
// Depends on: nothing.
#pragma once
#include <cstddef>
#include <cstdint>

// The planes of a frame of width × height: each side rounded up to even (an
// odd side gets one black line more), Y at full size, U and V at half.
struct CAP_YuvLayout {
  uint32_t width = 0, height = 0;  // the even sides
  size_t lumaBytes = 0, chromaBytes = 0;
  size_t Bytes() const { return lumaBytes + 2 * chromaBytes; }
};
CAP_YuvLayout CAP_YuvLayoutOf(uint32_t width, uint32_t height);

// Converts rows of 0x00RRGGBB pixels (`pitch` pixels apart) into `out`
// (CAP_YuvLayoutOf(width, height).Bytes() bytes: Y, then U, then V). Each
// chroma sample comes from the average of its 2 × 2 pixels. The plain loop
// and the vector one give the same bytes.
void CAP_ToYuv420Plain(uint8_t* out, const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch);
void CAP_ToYuv420(uint8_t* out, const uint32_t* pixels, uint32_t width, uint32_t height, size_t pitch);
