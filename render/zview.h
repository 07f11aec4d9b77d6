// Z view: the depth buffer that goes with a View, one f32 per pixel holding
// w = 1/z (0 = farthest), owned or borrowed. Making it current copies its
// values into the GBLZ_ variables that the z-buffered scan converter reads.
// Depends on: runtime (log, memory).
#pragma once
#include <cstdint>

constexpr uint32_t ZVIEW_SHARED = 1;  // the bits belong to someone else
constexpr uint32_t ZVIEW_OWN = 2;     // the Z view allocated its bits

struct ZView {
  uint32_t mode;
  int32_t width, height;
  int32_t pitch;  // elements
  float* bits;
};

// The current Z view, set by ZVIEW_SetCurrent.
extern int32_t GBLZ_Width, GBLZ_Height, GBLZ_Pitch, GBLZ_PitchBytes;
extern float* GBLZ_Bits;

// Builds a Z view over the given bits, or over its own (width x height) when
// bits is null. Null (logged) when memory runs out or the sizes do not fit.
ZView* ZVIEW_Create(int32_t width, int32_t height, int32_t pitch, float* bits);
// Releases the record, and for own bits the bits (logged).
void ZVIEW_Free(ZView* view);
// Copies the Z view's values into the current Z view.
bool ZVIEW_SetCurrent(const ZView* view);
