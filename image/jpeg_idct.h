// Inverse DCT of 8 × 8 blocks for the JPEG decoder, in single-precision floats:
// a plain reference transform straight from the definition, and the fast
// separable AAN transform that the decoder uses. Tests compare the two.
// Depends on: nothing.
#pragma once
#include <cstdint>

// Multipliers that the fast transform expects to be folded into the
// dequantisation: entry (row, column) in natural order, including the 1/8.
void JPEG_IdctFastScales(float scales[64]);

// Reference: dequantised coefficients in natural order → 64 sample values
// (level shift of 128 included, not clamped), columns first, then rows.
void JPEG_IdctReference(const float coefficients[64], float samples[64]);
// Fast: coefficients already multiplied by JPEG_IdctFastScales → 64 sample
// values (level shift included, not clamped), columns first, then rows.
void JPEG_IdctFast(const float scaledCoefficients[64], float samples[64]);

// Stores one sample value as a byte: clamped to 0..255 and rounded to the
// nearest integer.
inline uint8_t JPEG_SampleByte(float value) {
  if (value <= 0.0f) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(value + 0.5f));
}
