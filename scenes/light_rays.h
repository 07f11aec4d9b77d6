// The letters scene's light rays: fixed-point line walks from a point light
// that gather smoke into a glow buffer. One ray steps n = the longer of |dx|
// and |dy| times in 16.16 fixed point (the pixel is the position's integer
// part; the column starts at the middle of the start pixel, the row at its
// top) and adds ((d - i / s) >> 2) / s to its brightness h at step i while
// that is positive (d the smoke's density there, s the frame's scale: on a
// 400 × 300 frame s = 1 and the gain is (d - i) >> 2), and writes
// glow = min(d + h, 255) into every pixel it passes.
// The light casts rays towards every border pixel of a band of rows; later
// rays overwrite earlier ones where they cross. RAYS_Light does this fast,
// RAYS_LightPlain in the plain order step by step: both give the same bytes.
// Depends on: the standard library only.
#pragma once
#include <cstdint>

// The buffers the rays read and write: one byte per frame pixel, rows `pitch`
// apart, rowOffsets[r] = r × pitch for the frame's rows.
struct RAYS_Field {
  const uint8_t* density;
  uint8_t* glow;
  const int32_t* rowOffsets;
  int32_t width, height, pitch;
};

// A light at (cx, cy), inside the frame, whose rays start with brightness h0
// (at most 255). `invScale` is 65536 / s rounded (65536 on a 400 × 300
// frame); `maxDensity` bounds every density in the buffer (the gathering
// stops once no later step can gain).
struct RAYS_Source {
  int32_t cx, cy, h0, invScale, maxDensity;
};

// 65536 / s rounded to an integer, at least 1.
int32_t RAYS_InvScale(float s);
// One ray from (x0, y0) towards (x1, y1), any points: steps outside the frame
// are skipped (they neither gather nor write).
void RAYS_Cast(const RAYS_Field& field, const RAYS_Source& light, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same ray step by step without shortcuts (the reference).
void RAYS_CastPlain(const RAYS_Field& field, const RAYS_Source& light, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Every ray of the light towards the band [first, last) (rows inside the
// frame, first < last): for each column x the rays to (x, first) and
// (x, last - 1), then for each row y the rays to (0, y) and (width - 1, y).
void RAYS_Light(const RAYS_Field& field, const RAYS_Source& light, int32_t first, int32_t last);
// The same rays as RAYS_Light with the work shared by the worker pool
// (runtime/parallel.h): first every ray's brightness where it enters each
// band of rows, then each band walks every ray in order over its own rows.
// The same bytes whatever the number of threads; one thread is RAYS_Light.
void RAYS_LightShared(const RAYS_Field& field, const RAYS_Source& light, int32_t first, int32_t last);
// The same rays in the same order, each walked by RAYS_CastPlain.
void RAYS_LightPlain(const RAYS_Field& field, const RAYS_Source& light, int32_t first, int32_t last);
