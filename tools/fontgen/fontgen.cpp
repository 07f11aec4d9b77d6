// fontgen: draws the scroll text's bitmap font "font\avant.gif" from a DejaVu
// face with FreeType: a grid of 26 × 4 cells of 12 × 16 pixels whose values are
// anti-aliased intensities 0-255 (grey palette). Row 0 holds the digits, row 1
// the capitals, row 2 the small letters, row 3 the punctuation in the font
// map's order; unused cells stay empty. Each glyph sits on one baseline and is
// centred in its cell; glyphs wider than the cell are narrowed to fit.
// With --scale K it draws the large raster for big frames: the same grid with
// every size K times larger (cells of 12K × 16K pixels).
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

// Renders one character with a horizontal scale (16.16) and returns its bitmap's
// ink width; when `picture` is given, also draws it centred in cell (column, row).
int DrawCharacter(FT_Face face, char character, FT_Fixed scale, Picture* picture, int column, int row) {
  FT_Matrix matrix = {scale, 0, 0, 0x10000};
  FT_Set_Transform(face, &matrix, nullptr);
  if (FT_Load_Char(face, static_cast<unsigned char>(character), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return 0;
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
  return inkWidth;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = argc == 5 && std::string(argv[3]) == "--scale" ? std::atoi(argv[4]) : 1;
  if ((argc != 3 && argc != 5) || scale < 1 || scale > 16) {
    std::fprintf(stderr, "usage: fontgen FONT.ttf OUT.gif [--scale K]\n");
    return 2;
  }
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
