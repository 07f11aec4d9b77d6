// Value noise in 16.16 fixed point for the production's picture generators:
// integer arithmetic only, so that every machine makes the same bytes.
// Noise can repeat after a number of lattice cells (for textures that tile).
// Depends on: the standard library only.
#pragma once
#include <cstdint>

constexpr int64_t NOISE_ONE = 65536;  // 1.0 in 16.16

// A well-mixed 32-bit hash of a lattice point and a seed.
uint32_t NOISE_Hash(uint32_t x, uint32_t y, uint32_t seed);
// Smooth value noise 0 .. 65535 at the 16.16 position (x, y): lattice cells
// `cell` 16.16 units wide, repeating every `period` cells in both directions.
int64_t NOISE_Value(int64_t x, int64_t y, int64_t cell, int64_t period, uint32_t seed);
// Sum of `octaves` noises from cell size `cell` down, each octave half the cell,
// twice the period and half the weight; 0 .. 65535.
int64_t NOISE_Fractal(int64_t x, int64_t y, int64_t cell, int64_t period, int octaves, uint32_t seed);
