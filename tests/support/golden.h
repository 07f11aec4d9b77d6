// Test helper: golden pictures. A frame of 0x00RRGGBB words is compared exactly
// with tests/golden/<name>.png; with TAVOLEN_UPDATE_GOLDEN=1 in the environment
// the picture is written there instead (look at it before committing). On a
// difference the frame is written next to the test's binary as
// <name>.actual.png so that a person can compare the two.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes a frame as an RGB PNG; false when it cannot be written.
bool GOLDEN_WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch);
// Compares (or, on request, writes) the golden picture `name` ("scenes/scroll_1s").
// Returns an empty string when they match (or the picture was written), else
// what differs.
std::string GOLDEN_Check(const std::string& name, const uint32_t* pixels, int width, int height, int pitch);
// True when TAVOLEN_UPDATE_GOLDEN asks for the pictures to be written.
bool GOLDEN_Updating();
// The decoded RGB rows of a PNG file (3 bytes a pixel); empty when it cannot be read.
std::vector<uint8_t> GOLDEN_ReadRgbPng(const std::string& path, int* width, int* height);
