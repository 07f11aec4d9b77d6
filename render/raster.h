// Scan converter and span fillers: fills one flat-coloured triangle, given in
// screen pixels, into the current View, optionally testing and writing the
// current Z view. Six triangle entries (opaque, 50 % average with the frame,
// per-channel alpha blend; each with and without the z-buffer) share one scan
// converter that walks the left and right edges row by row and calls a span
// routine per row. Coverage: rows y with y_top <= y < y_bottom, and in a row
// the pixels round(left x) .. round(right x) - 1 (ties to even); only
// triangles listed clockwise on the screen (y downwards) produce pixels.
// Nothing is ever written outside the View (and the Z view): rows and spans
// are cut to them, so a triangle handed in partly or wholly outside is safe.
// Depends on: video/view.h (current view), render/zview.h (current Z view),
// runtime/simd.h (vector paths).
#pragma once
#include <cstdint>

// A screen vertex of the z-buffered entries: pixels, and w = 1/z.
struct RasterVertexZ {
  float x, y, w;
};
// A screen vertex of the plain entries.
struct RasterVertex2D {
  float x, y;
};

// Record of RASTER_ZSolidTri and RASTER_ZHalfTri.
struct ZTriangle {
  RasterVertexZ v[3];
  uint32_t colour;  // 0x00RRGGBB
};
// Record of RASTER_ZAlphaTri; alpha holds the blue, green, red weights in bytes 0, 1, 2.
struct ZAlphaTriangle {
  RasterVertexZ v[3];
  uint32_t alpha;
  uint32_t colour;
};
// Record of RASTER_SolidTri and RASTER_HalfTri.
struct Triangle2D {
  RasterVertex2D v[3];
  uint32_t colour;
};
// Record of RASTER_AlphaTri.
struct AlphaTriangle2D {
  RasterVertex2D v[3];
  uint32_t alpha;
  uint32_t colour;
};

// A triangle entry: draws the triangle record it is given. The z-order buffer
// stores these as the identity of a deferred triangle's routine.
using RASTER_Entry = void (*)(const void* record);

// Z mode of the z-buffered entries: 1 test, 2 write, 3 test and write; any
// other value draws nothing. Set by the renderer per object.
extern uint32_t RASTER_ZMode;

// Opaque with the z-buffer (ZTriangle).
void RASTER_ZSolidTri(const void* record);
// 50 % average with the frame, with the z-buffer (ZTriangle).
void RASTER_ZHalfTri(const void* record);
// Per-channel alpha blend with the z-buffer (ZAlphaTriangle).
void RASTER_ZAlphaTri(const void* record);
// Opaque (Triangle2D): vector stores (16 or 32 bytes) whatever GBL_UseMMX says, same pixels.
void RASTER_SolidTri(const void* record);
// 50 % average with the frame (Triangle2D), pixels in pairs.
void RASTER_HalfTri(const void* record);
// Per-channel alpha blend (AlphaTriangle2D).
void RASTER_AlphaTri(const void* record);

// The three colour operations on one frame pixel, as the spans apply them.
uint32_t RASTER_Average(uint32_t pixel, uint32_t colour);
uint32_t RASTER_Blend(uint32_t pixel, uint32_t colour, uint32_t alpha);

// The rows [first, last) that this thread's triangles draw (all rows: 0 and
// RASTER_ALL_ROWS, the start). The z-order buffer's Flush splits the frame's
// rows among the worker pool's threads this way: each thread walks every
// triangle's edges from its top, row by row as drawing would, and fills only
// its own rows, so that the pixels are those of one thread drawing them all.
constexpr int32_t RASTER_ALL_ROWS = 1 << 30;
void RASTER_SetRows(int32_t first, int32_t last);

// Test and benchmark hook: with true, every span runs its plain per-pixel
// reference loop instead of the optimised one.
void RASTER_UseReferenceSpans(bool reference);
