// The background picture of the cubes scenes ("fons\fons2.jpg"): a paved
// stone square under a dusk sky, drawn procedurally (value noise from a fixed
// integer hash, no library randomness) and written as a baseline JFIF file.
// Depends on: libjpeg (the writer) and the standard library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int DUSK_WIDTH = 400;
constexpr int DUSK_HEIGHT = 300;
constexpr int DUSK_QUALITY = 90;

// The picture at width x height as 0x00RRGGBB words, top row first. The same
// size always gives the same pixels.
std::vector<uint32_t> DUSK_Render(int width, int height);
// The same square for large 16:9 frames at width x height: the 400 x 300
// picture's scene widened on both sides (its middle 4:3 is that picture).
std::vector<uint32_t> DUSK_RenderWide(int width, int height);
// Writes 0x00RRGGBB pixels as a baseline JFIF file (4:2:0, standard tables, at
// `quality`); false with `error` set when the file cannot be written.
bool DUSK_WriteJpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality,
                    const std::string& path, std::string* error);
