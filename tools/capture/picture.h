// Frames as the capture sees them (rows of 32-bit pixels, bytes B, G, R and
// one unused), their hash, their PNG file, and the contact sheet of many
// frames with their times written under them.
// Depends on: tools/capture/sha256.h, libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A frame: width × height pixels, row after row from the top, no padding.
struct CAP_Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB words
  std::vector<uint8_t> textGlow; // the glow that drew text over it, one byte per pixel (empty: no text)
};

// A row of pixels as R, G, B bytes: the plain loop and the vector one that
// gives the same bytes (3 × count bytes are written, nothing past them).
void CAP_RgbRowPlain(uint8_t* rgb, const uint32_t* pixels, uint32_t count);
void CAP_RgbRow(uint8_t* rgb, const uint32_t* pixels, uint32_t count);
// SHA-256 of the frame's visible bytes: R, G, B of every pixel, rows from the
// top (what `convert frame.png rgb:- | sha256sum` gives for its PNG).
std::string CAP_PictureHash(const CAP_Picture& picture);
// Writes the frame as an 8-bit RGB PNG; false with the reason in `error`.
bool CAP_WritePng(const CAP_Picture& picture, const std::string& path, std::string* error);

// A contact sheet under construction: small copies of frames in rows, each
// with its time and frame number under it.
struct CAP_ContactSheet {
  uint32_t thumbWidth = 0, thumbHeight = 0;
  uint32_t columns = 0;
  std::vector<CAP_Picture> thumbs;
  std::vector<uint64_t> frames, milliseconds;
};

// At most this many frames go on one sheet.
constexpr size_t CAP_MAX_SHEET_FRAMES = 600;

// Prepares a sheet for frames of width × height.
void CAP_SheetBegin(CAP_ContactSheet* sheet, uint32_t width, uint32_t height);
// Adds a small copy of the frame (false once the sheet is full).
bool CAP_SheetAdd(CAP_ContactSheet* sheet, const CAP_Picture& picture, uint64_t frame, uint64_t milliseconds);
// Lays the sheet out and writes it as a PNG; false with the reason in `error`.
bool CAP_SheetWrite(const CAP_ContactSheet& sheet, const std::string& path, std::string* error);
// The sheet as one picture (what CAP_SheetWrite writes).
CAP_Picture CAP_SheetCompose(const CAP_ContactSheet& sheet);
// A small copy of `picture`, width × height, each pixel the average of the
// frame's pixels it covers.
CAP_Picture CAP_Shrink(const CAP_Picture& picture, uint32_t width, uint32_t height);
