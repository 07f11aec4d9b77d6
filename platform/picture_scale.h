// Scaling a picture of 0x00RRGGBB words to another size: smooth (bilinear,
// the "Bilinear Filter" look) or sharp (nearest, each screen pixel the frame
// pixel it falls in). The window draws the screen with these and the tests
// scale captured frames with the same ones. Each has a plain version, the
// reference the vector versions give the same words as to the last bit.
// Depends on: nothing.
#pragma once
#include <cstdint>

// A picture in memory: `width` × `height` words, rows `pitch` words apart.
struct DD_Picture {
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;
};
struct DD_ConstPicture {
  const uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;
};

// Scales the whole of `from` onto the whole of `to`. Either empty (a size
// under 1, no memory, a pitch shorter than a row) does nothing.
using DD_Scaler = void (*)(const DD_ConstPicture& from, const DD_Picture& to);

// Smooth: pixel centres map onto each other, each screen pixel mixes the four
// frame pixels round its place in the frame (edges repeat the outer pixels),
// with weights of 1/256 and the sums rounded as the plain version says.
void DD_ScaleSmoothPlain(const DD_ConstPicture& from, const DD_Picture& to);
// Sharp: screen pixel (x, y) is frame pixel (x · width / to.width, y · height / to.height).
void DD_ScaleSharpPlain(const DD_ConstPicture& from, const DD_Picture& to);

// The instruction sets of the vector versions, as the program chooses them.
enum DD_ScaleSet : uint8_t { DD_SCALE_PLAIN, DD_SCALE_SSE2, DD_SCALE_AVX2 };
struct DD_ScaleLoops {
  DD_Scaler smooth, sharp;
};
// The versions for a set (AVX2 only where the caller has checked the processor has it).
DD_ScaleLoops DD_ScaleLoopsFor(DD_ScaleSet set);
// Makes `set`'s versions the ones DD_ScalePicture uses (SSE2 until then on x86-64).
void DD_UseScaleLoops(DD_ScaleSet set);
// Scales with the versions in use: smooth or sharp.
void DD_ScalePicture(const DD_ConstPicture& from, const DD_Picture& to, bool smooth);
