// fontgen: draws the scroll text's bitmap font "font\avant.gif" from a DejaVu
// face with FreeType: a grid of 26 × 4 cells of 12 × 16 pixels whose values are
// anti-aliased intensities 0-255 (grey palette). Row 0 holds the digits, row 1
// the capitals, row 2 the small letters, row 3 the punctuation in the font
// map's order; unused cells stay empty. Each glyph sits on one baseline and is
// centred in its cell; glyphs wider than the cell are narrowed to fit. At this
// size the dots of "i" and "j" run into their stems (and the cell's top row
// cuts them), so that "i" reads as "l": those two are drawn from the face's
// dotless letters with a square dot of our own, one clear row above the stem,
// "l" gets a foot turned to the right and "I" serifs at both ends, so that
// "I", "l" and "1" are three different pictures.
// With --scale K it draws the large raster for big frames: the same grid with
// every size K times larger (cells of 12K x 16K pixels).
//   fontgen FONT.ttf OUT.gif [--scale K]
#include "tools/gifwriter/gifwriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 26;
constexpr int kRows = 4;
// The raster's sizes at scale 1; main multiplies them for the large raster.
int kCellWidth = 12;
int kCellHeight = 16;
int kPixelSize = 13;
int kBaseline = 12;   // from the cell's top
int kMaxInkWidth = 10;  // a column of air on both sides of the cell
int kScale = 1;         // the large raster's factor (--scale)

// The characters of each grid row; a blank stays an empty cell.
const char* const kRowCharacters[kRows] = {
    "0123456789",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    ".,  (){}?:@<>+-!\"",
};

struct Picture {
  int width = kColumns * kCellWidth, height = kRows * kCellHeight;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(width * height), 0);
};

// The dot of "i" and "j": 2 x 2 full pixels (times the raster's scale) over the
// stem's brightest column, one clear row above the stem's top row `stemTop`
// (picture rows).
void DrawDot(Picture* picture, int column, int row, int stemTop) {
  int cellLeft = column * kCellWidth, best = cellLeft, bestSum = -1;
  for (int x = cellLeft; x < cellLeft + kCellWidth; ++x) {
    int sum = 0;
    for (int y = stemTop; y < stemTop + 4 * kScale && y < (row + 1) * kCellHeight; ++y)
      sum += picture->pixels[static_cast<size_t>(y * picture->width + x)];
    if (sum > bestSum) bestSum = sum, best = x;
  }
  // The stem is two pixels wide at this size: take its brighter neighbour too.
  int left = best;
  if (best + 1 < cellLeft + kCellWidth && best - 1 >= cellLeft) {
    auto at = [&](int x) { return picture->pixels[static_cast<size_t>((stemTop + kScale) * picture->width + x)]; };
    left = at(best - 1) > at(best + 1) ? best + 1 - 2 * kScale : best;
  }
  for (int y = stemTop - 3 * kScale; y < stemTop - kScale; ++y)
    for (int x = std::max(left, cellLeft); x < left + 2 * kScale && x < cellLeft + kCellWidth; ++x)
      if (y >= row * kCellHeight) picture->pixels[static_cast<size_t>(y * picture->width + x)] = 255;
}

// The foot of "l": the stem's bottom row carried two pixels to the right
// (rows and pixels times the raster's scale).
void DrawFoot(Picture* picture, int column, int row) {
  int cellLeft = column * kCellWidth, bottom = -1, right = -1;
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y)
    for (int x = cellLeft; x < cellLeft + kCellWidth; ++x)
      if (picture->pixels[static_cast<size_t>(y * picture->width + x)] > 128) {
        bottom = y;
        right = std::max(right, x);
      }
  if (bottom < 0) return;
  for (int x = right + 1; x <= right + 2 * kScale && x < cellLeft + kCellWidth - 1; ++x) {
    for (int y = bottom - kScale + 1; y <= bottom; ++y) picture->pixels[static_cast<size_t>(y * picture->width + x)] = 255;
    picture->pixels[static_cast<size_t>((bottom - kScale) * picture->width + x)] = 96;
  }
}

// The serifs of "I": its top and bottom rows one pixel wider on each side
// (rows and pixels times the raster's scale).
void DrawSerifs(Picture* picture, int column, int row) {
  int cellLeft = column * kCellWidth, top = -1, bottom = -1, left = kCellWidth * kColumns, right = -1;
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y)
    for (int x = cellLeft; x < cellLeft + kCellWidth; ++x)
      if (picture->pixels[static_cast<size_t>(y * picture->width + x)] > 128) {
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  if (top < 0) return;
  for (int k = 0; k < kScale; ++k)
    for (int y : {top + k, bottom - k})
      for (int x : {left - 1 - k, right + 1 + k})
        if (x > cellLeft && x < cellLeft + kCellWidth - 1) picture->pixels[static_cast<size_t>(y * picture->width + x)] = 255;
}

// Renders one character with a horizontal scale (16.16) and returns its bitmap's
// ink width; when `picture` is given, also draws it centred in cell (column, row).
int DrawCharacter(FT_Face face, char character, FT_Fixed scale, Picture* picture, int column, int row) {
  FT_Matrix matrix = {scale, 0, 0, 0x10000};
  FT_Set_Transform(face, &matrix, nullptr);
  FT_ULong code = character == 'i' ? 0x131 : character == 'j' ? 0x237 : static_cast<unsigned char>(character);
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return 0;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  int inkWidth = static_cast<int>(bitmap.width);
  if (!picture) return inkWidth;
  int left = column * kCellWidth + (kCellWidth - inkWidth) / 2;
  int top = row * kCellHeight + kBaseline - face->glyph->bitmap_top;
  for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
    int py = top + y;
    if (py < row * kCellHeight || py >= (row + 1) * kCellHeight) continue;  // never into the next cell
    for (int x = 0; x < inkWidth; ++x) {
      int px = left + x;
      if (px < column * kCellWidth || px >= (column + 1) * kCellWidth) continue;
      uint8_t value = bitmap.buffer[y * bitmap.pitch + x];
      picture->pixels[static_cast<size_t>(py * picture->width + px)] = value;
    }
  }
  if (character == 'i' || character == 'j') DrawDot(picture, column, row, top);
  if (character == 'l') DrawFoot(picture, column, row);
  if (character == 'I') DrawSerifs(picture, column, row);
  return inkWidth;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = argc == 5 && std::string(argv[3]) == "--scale" ? std::atoi(argv[4]) : 1;
  if ((argc != 3 && argc != 5) || scale < 1 || scale > 16) {
    std::fprintf(stderr, "usage: fontgen FONT.ttf OUT.gif [--scale K]\n");
    return 2;
  }
  kScale = scale;
  kCellWidth *= scale;
  kCellHeight *= scale;
  kPixelSize *= scale;
  kBaseline *= scale;
  kMaxInkWidth *= scale;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, kPixelSize)) {
    std::fprintf(stderr, "fontgen: cannot read the face %s\n", argv[1]);
    return 1;
  }
  Picture picture;
  for (int row = 0; row < kRows; ++row) {
    std::string characters = kRowCharacters[row];
    for (int column = 0; column < static_cast<int>(characters.size()); ++column) {
      char character = characters[static_cast<size_t>(column)];
      if (character == ' ') continue;
      // Narrow a wide glyph until its anti-aliased ink fits the cell.
      FT_Fixed scale = 0x10000;
      while (scale > 0x8000 && DrawCharacter(face, character, scale, nullptr, 0, 0) > kMaxInkWidth) scale -= 0x400;
      DrawCharacter(face, character, scale, &picture, column, row);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!GIFW_WriteGrey(argv[2], picture.width, picture.height, picture.pixels)) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
