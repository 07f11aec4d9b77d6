// Inverse DCT of 8 × 8 blocks for the JPEG decoder, in single-precision floats:
// a plain reference transform straight from the definition, and the fast
// separable AAN transform that the decoder uses, as plain code and as vector
// code (SSE2, or AVX2 when the processor has it) that gives the same bytes.
// Tests compare them.
// Depends on: runtime/simd.h.
#pragma once
#include <cstdint>

// Multipliers that the fast transform expects to be folded into the
// dequantisation: entry (row, column) in natural order, including the 1/8.
void JPEG_IdctFastScales(float scales[64]);
// Where the fast transform wants coefficient (row v, column u): u × 8 + v.
inline int JPEG_IdctFastIndex(int naturalIndex) { return (naturalIndex & 7) * 8 + (naturalIndex >> 3); }

// Reference: dequantised coefficients in natural order → 64 sample values
// (level shift of 128 included, not clamped), columns first, then rows.
void JPEG_IdctReference(const float coefficients[64], float samples[64]);
// Fast: coefficients already multiplied by JPEG_IdctFastScales → 64 sample
// values (level shift included, not clamped), columns first, then rows.
void JPEG_IdctFast(const float scaledCoefficients[64], float samples[64]);

// The decoder's block step: coefficients (whole numbers, at the fast
// transform's positions) times `dequantise` (the quantisation values folded
// with JPEG_IdctFastScales, same positions), 128 added to the first, the fast
// transform, and the samples stored as bytes (JPEG_StoreSamples) in 8 rows
// `stride` bytes apart. Vector code; the same bytes as JPEG_IdctBlockPlain.
void JPEG_IdctBlock(const int16_t coefficients[64], const float dequantise[64], uint8_t* out, int stride);
// The same step in plain code: the float products, JPEG_IdctFast, JPEG_StoreSamples.
void JPEG_IdctBlockPlain(const int16_t coefficients[64], const float dequantise[64], uint8_t* out, int stride);

// Stores one sample value as a byte: rounded to the nearest integer, halves
// to even as the float decoders of libjpeg-turbo do (truncation would bias
// every sample down by half a level), and clamped to 0..255. Adding and taking
// away 1.5 × 2^23 leaves the float rounded to a whole number; written without
// branches so that loops over a block become vector code. The decoder's
// values stay far inside the int range (coefficients below 2^15 × 255).
inline uint8_t JPEG_SampleByte(float value) {
  int whole = static_cast<int>((value + 12582912.0f) - 12582912.0f);
  whole = whole < 0 ? 0 : whole;
  whole = whole > 255 ? 255 : whole;
  return static_cast<uint8_t>(whole);
}

// Stores the 64 sample values of a block as bytes, rows `stride` bytes apart,
// each exactly as JPEG_SampleByte: with SSE2 the conversion rounds halves to
// even and the two packing steps clamp; elsewhere the plain loop.
void JPEG_StoreSamples(const float* __restrict samples, uint8_t* __restrict out, int stride);
