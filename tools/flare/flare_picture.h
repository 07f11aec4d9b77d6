// The flare picture of the Bezier flare scene: a soft lens flare on black, a
// white-hot core in a blue-violet glow with a faint lilac ring and four soft
// rays, fading to black before the picture's edges so that added sprites show
// no square. Built with +, −, ×, ÷ and √ only (exactly rounded everywhere), so
// every machine makes the same bytes.
// Depends on: the standard library only.
#pragma once
#include <cstdint>

// Width and height of the picture in texels.
constexpr uint32_t FLAREPIC_SIZE = 64;

// Texel (u, v) as 0x00RRGGBB (u, v < FLAREPIC_SIZE; the picture is symmetric,
// so row order does not matter).
uint32_t FLAREPIC_Texel(uint32_t u, uint32_t v);
// The picture at (x, y) texels from its centre (fractions allowed).
uint32_t FLAREPIC_TexelAt(double x, double y);
// Texel (u, v) of the same picture drawn size × size texels (for large frames).
uint32_t FLAREPIC_LargeTexel(uint32_t u, uint32_t v, uint32_t size);
