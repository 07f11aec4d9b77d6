// The dialog's artwork: logo, banner, arrow and the About icon as 24-bit RGB
// pictures. The pixels are drawn by setup/artgen.cpp when the library is built.
// Depends on: nothing.
#pragma once
#include <cstdint>

// One picture, rows top to bottom, three bytes (red, green, blue) per pixel.
struct TArtImage {
  int32_t width, height;
  const uint8_t* rgb;
};

extern const TArtImage ART_Logo;    // circular logo on light grey, 257 x 233
extern const TArtImage ART_Banner;  // "taVolen demo system", white italics on black, 182 x 18
extern const TArtImage ART_Arrow;   // grey arrow head pointing up-left, 25 x 32
extern const TArtImage ART_Icon32;  // About icon, 32 x 32, 16 colours
extern const TArtImage ART_Icon16;  // About icon, 16 x 16, 16 colours
