// lettermask: draws the letters scene's mask "lletres\lletres.gif": the word
// "DUNOR" in large bold letters on a 400 x 300 frame, each pixel a density
// 0-255 (an 8-bit GIF of grey indices), 0 outside the letters. FreeType
// renders the glyphs anti-aliased, stretched to tall letters; the densities
// then fall off softly towards the letters' borders (coverage times its own
// blur), so that the smoke thins out at the edges instead of ending in a cut.
// The word sits across the light's path: the scene's light swings along the
// row 20 pixels above the frame's middle. Inside the letters the density is
// 110, not 255: a ray gathers a quarter of (density - step) at every step near
// the light, so with dense smoke the light standing in a letter burns the whole
// band white (and flickers as it enters and leaves the strokes); thin smoke
// keeps the rays and the backdrop apart.
// With --wide WxH it draws the mask for large 16:9 frames: the same word at
// H / 300 times the size in the middle of a W x H picture.
//   lettermask FONT.ttf OUT.gif [--wide WxH]
#include "tools/gifwriter/gifwriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr const char* kWord = "DUNOR";
constexpr int kEmWidth = 84, kEmHeight = 128;  // pixels per em across and up: tall letters
constexpr int kSpacing = 6;                    // extra pixels between letters
constexpr int kCentreY = 136;                  // the letters' middle row
constexpr int kSoftRadius = 3;                 // box blur radius of the soft border
constexpr int kDensity = 110;                  // density inside the letters

// The mask's size and its sizes in pixels (the 400 x 300 ones times `scale`).
struct Layout {
  int width = kWidth, height = kHeight;
  double scale = 1;
  int Scaled(int n) const { return static_cast<int>(n * scale + 0.5); }
};

struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  explicit Picture(const Layout& l) : width(l.width), height(l.height), pixels(static_cast<size_t>(width) * height, 0) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Draws (or only measures, when `picture` is null) the word with its left pen at x
// and its baseline at y; returns the pen's travel and the ink's top and bottom.
int DrawWord(FT_Face face, int x, int baseline, int spacing, Picture* picture, int* top, int* bottom) {
  int pen = 0;
  *top = 1 << 20;
  *bottom = -(1 << 20);
  for (const char* c = kWord; *c; ++c) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return -1;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    int left = x + pen + slot->bitmap_left, upper = baseline - slot->bitmap_top;
    *top = std::min(*top, upper);
    *bottom = std::max(*bottom, upper + static_cast<int>(bitmap.rows));
    for (int row = 0; picture && row < static_cast<int>(bitmap.rows); ++row)
      for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
        int px = left + col, py = upper + row;
        if (px < 0 || py < 0 || px >= picture->width || py >= picture->height) continue;
        uint8_t v = bitmap.buffer[row * bitmap.pitch + col];
        picture->At(px, py) = std::max(picture->At(px, py), v);
      }
    pen += static_cast<int>(slot->advance.x >> 6) + (c[1] ? spacing : 0);
  }
  return pen;
}

// Coverage times its box blur: full inside, a soft ramp down to 0 at the border, 0 outside.
Picture Soften(const Layout& l, Picture& coverage) {
  Picture blurred(l), out(l);
  const int radius = l.Scaled(kSoftRadius), width = l.width, height = l.height;
  std::vector<int> column(static_cast<size_t>(width) * height);
  int span = 2 * radius + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += coverage.At(std::clamp(x + k, 0, width - 1), y);
      column[static_cast<size_t>(y) * width + x] = sum;
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k)
        sum += column[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * width + x];
      blurred.At(x, y) = static_cast<uint8_t>(sum / (span * span));
    }
  for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = static_cast<uint8_t>(coverage.pixels[i] * blurred.pixels[i] * kDensity / (255 * 255));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Layout layout;
  bool wide = argc == 5 && std::string(argv[3]) == "--wide" &&
              std::sscanf(argv[4], "%dx%d", &layout.width, &layout.height) == 2 && layout.width > 0 &&
              layout.height > 0 && layout.width <= 8192 && layout.height <= 8192;
  if (argc != 3 && !wide) {
    std::fprintf(stderr, "usage: lettermask FONT.ttf OUT.gif [--wide WxH]\n");
    return 2;
  }
  if (wide) layout.scale = static_cast<double>(layout.height) / kHeight;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) ||
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(layout.Scaled(kEmWidth)), static_cast<FT_UInt>(layout.Scaled(kEmHeight)))) {
    std::fprintf(stderr, "lettermask: cannot read the face %s\n", argv[1]);
    return 1;
  }
  Picture coverage(layout);
  int top = 0, bottom = 0, spacing = layout.Scaled(kSpacing);
  int width = DrawWord(face, 0, 0, spacing, nullptr, &top, &bottom);
  int baseline = layout.Scaled(kCentreY) - (top + bottom) / 2;
  bool drawn = width > 0 && DrawWord(face, (layout.width - width) / 2, baseline, spacing, &coverage, &top, &bottom) > 0;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!drawn) {
    std::fprintf(stderr, "lettermask: cannot draw the word\n");
    return 1;
  }
  Picture mask = Soften(layout, coverage);
  if (!GIFW_WriteGrey(argv[2], layout.width, layout.height, mask.pixels)) {
    std::fprintf(stderr, "lettermask: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
