// Frame hash, PNG writing and the contact sheet.
#include "tools/capture/picture.h"
#include "tools/capture/sha256.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace {

// Thumbnails are at most this wide; narrower frames keep their own width.
constexpr uint32_t kThumbMaxWidth = 320;
constexpr uint32_t kSheetColumns = 5;
// Used both between cells and as the margin around the sheet.
constexpr uint32_t kGap = 8;
// Holds the 3 pixels above a label and its 10 pixels of glyph height (5 rows at scale 2), with 3
// to spare. A larger scale needs a larger value.
constexpr uint32_t kLabelHeight = 16;
constexpr uint32_t kBackground = 0x181818;
constexpr uint32_t kLabelColour = 0xE0E0E0;
constexpr int kGlyphScale = 2;

// Glyphs 3 wide and 5 high, one row per 3 bits (top row first).
struct Glyph {
  char c;
  // Bit 2 is the left pixel and bit 0 the right: the 4 has 5, 5, 7, 1, 1, that is 101, 101, 111,
  // 001, 001.
  uint16_t rows[5];
};
// Covers what Label prints except the space, which needs no entry because DrawText moves on past a
// character it cannot find.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {':', {0, 2, 0, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
    {'#', {5, 7, 5, 7, 5}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& glyph : kGlyphs)
    if (glyph.c == c) return &glyph;
  return nullptr;
}

// Draws lit pixels only and leaves the background between them. Whatever falls outside the picture
// is dropped, so a label wider than its thumbnail cannot write past the page.
void DrawText(CAP_Picture* picture, uint32_t x, uint32_t y, const std::string& text) {
  for (char c : text) {
    if (const Glyph* glyph = FindGlyph(c))
      for (int row = 0; row < 5 * kGlyphScale; ++row)
        for (int column = 0; column < 3 * kGlyphScale; ++column) {
          uint32_t px = x + static_cast<uint32_t>(column), py = y + static_cast<uint32_t>(row);
          // Dividing by the scale repeats each glyph pixel twice both ways: columns 0 and 1 read
          // bit 2, columns 2 and 3 bit 1, columns 4 and 5 bit 0.
          bool on = (glyph->rows[row / kGlyphScale] >> (2 - column / kGlyphScale)) & 1;
          if (on && px < picture->width && py < picture->height) picture->pixels[size_t{py} * picture->width + px] = kLabelColour;
        }
    // Three glyph columns and one blank, 8 pixels at scale 2, also for characters without a glyph.
    x += 4 * kGlyphScale;
  }
}

// "m:ss.mmm #frame"
std::string Label(uint64_t frame, uint64_t milliseconds) {
  // Frame 3686 at 61440 ms reads "1:01.440 #3686". Minutes are not wrapped into hours, and even
  // the largest 64-bit values fit the buffer.
  char text[64];
  std::snprintf(text, sizeof(text), "%llu:%02llu.%03llu #%llu", static_cast<unsigned long long>(milliseconds / 60000),
                static_cast<unsigned long long>(milliseconds / 1000 % 60),
                static_cast<unsigned long long>(milliseconds % 1000), static_cast<unsigned long long>(frame));
  return text;
}

// Copies without blending and cuts the source off at the target's right and bottom edges.
void Blit(CAP_Picture* target, const CAP_Picture& source, uint32_t x, uint32_t y) {
  for (uint32_t row = 0; row < source.height && y + row < target->height; ++row)
    for (uint32_t column = 0; column < source.width && x + column < target->width; ++column)
      target->pixels[size_t{y + row} * target->width + x + column] = source.pixels[size_t{row} * source.width + column];
}

}  // namespace

void CAP_RgbRowPlain(uint8_t* rgb, const uint32_t* pixels, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    rgb[3 * x] = static_cast<uint8_t>(pixels[x] >> 16);
    rgb[3 * x + 1] = static_cast<uint8_t>(pixels[x] >> 8);
    rgb[3 * x + 2] = static_cast<uint8_t>(pixels[x]);
  }
}

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Four pixels per shuffle: their R, G, B bytes in the low 12 bytes of the
// register; each store's last 4 bytes are overwritten by the next one, so the
// vector loop stops while two more pixels follow.
__attribute__((target("ssse3"))) void RgbRowSsse3(uint8_t* rgb, const uint32_t* pixels, uint32_t count) {
  // In memory a pixel lies as B, G, R, unused, so indices 2, 1, 0 pick R, G, B of the first one
  // and the next triples do the same 4 bytes further on. An index of -1 writes a zero byte.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  uint32_t x = 0;
  // Each store writes 16 bytes for 12 useful ones, so at least 6 pixels (18 bytes) must remain.
  // For 10 pixels it runs at 0 and 4, the second store ending at byte 28 of 30.
  for (; x + 6 <= count; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * x),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x)), order));
  // The plain loop finishes the last 2 to 5 pixels, or the entire row when it has fewer than 6.
  CAP_RgbRowPlain(rgb + 3 * x, pixels + x, count - x);
}

// The row conversion, chosen once: the shuffle where the processor has it.
void (*const rgbRow)(uint8_t*, const uint32_t*, uint32_t) = [] {
  __builtin_cpu_init();  // this initialiser may run before the run-time library's
  return __builtin_cpu_supports("ssse3") ? RgbRowSsse3 : CAP_RgbRowPlain;
}();

}  // namespace
#else
namespace {

void (*const rgbRow)(uint8_t*, const uint32_t*, uint32_t) = CAP_RgbRowPlain;

}  // namespace
#endif

// On x86-64 the pointer is set during static initialisation, so this must not be called from
// another file's static initialiser, which may run earlier.
void CAP_RgbRow(uint8_t* rgb, const uint32_t* pixels, uint32_t count) { rgbRow(rgb, pixels, count); }

// Converts and hashes one row at a time, which gives the same digest as the whole picture at once
// while holding a single row. The size is not hashed: pictures of different shape with the same
// byte sequence share a hash.
std::string CAP_PictureHash(const CAP_Picture& picture) {
  SHA256_State state;
  SHA256_Init(&state);
  std::vector<uint8_t> row(size_t{picture.width} * 3);
  for (uint32_t y = 0; y < picture.height; ++y) {
    CAP_RgbRow(row.data(), picture.pixels.data() + size_t{y} * picture.width, picture.width);
    SHA256_Update(&state, row.data(), row.size());
  }
  uint8_t digest[32];
  SHA256_Final(&state, digest);
  return SHA256_Hex(digest);
}

bool CAP_WritePng(const CAP_Picture& picture, const std::string& path, std::string* error) {
  std::vector<uint8_t> rgb(size_t{picture.width} * picture.height * 3);
  for (uint32_t y = 0; y < picture.height; ++y)
    CAP_RgbRow(rgb.data() + size_t{y} * picture.width * 3, picture.pixels.data() + size_t{y} * picture.width,
               picture.width);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  // Favours speed over file size; the pixels are the same either way.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // The row stride of 0 lets libpng derive it from the width, which fits because the rows are
  // packed without padding.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) return true;
  *error = "cannot write " + path + ": " + image.message;
  png_image_free(&image);
  return false;
}

// Averages a box of source pixels for each target pixel. The box edges come from one formula, so
// neighbouring boxes meet without gap or overlap: from 400 to 320 wide, target column 3 covers
// source columns 3 and 4. The source must not be empty.
CAP_Picture CAP_Shrink(const CAP_Picture& picture, uint32_t width, uint32_t height) {
  CAP_Picture small;
  small.width = width;
  small.height = height;
  small.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * picture.height / height);
    // Keeps the box at least one pixel high when the target is larger than the source, where both
    // edges can coincide; without it `count` would be 0 and the division fail.
    uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * picture.height / height));
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * picture.width / width);
      uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * picture.width / width));
      uint64_t r = 0, g = 0, b = 0, count = uint64_t{x1 - x0} * (y1 - y0);
      for (uint32_t sy = y0; sy < y1; ++sy)
        for (uint32_t sx = x0; sx < x1; ++sx) {
          uint32_t p = picture.pixels[size_t{sy} * picture.width + sx];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
      // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
      small.pixels[size_t{y} * width + x] = static_cast<uint32_t>(((r + count / 2) / count) << 16 |
                                                                  ((g + count / 2) / count) << 8 | ((b + count / 2) / count));
    }
  }
  return small;
}

// Must run before the first CAP_SheetAdd, since it fixes the thumbnail size; it also empties a
// sheet used before. `width` is a divisor and must not be 0.
void CAP_SheetBegin(CAP_ContactSheet* sheet, uint32_t width, uint32_t height) {
  sheet->thumbWidth = std::min(width, kThumbMaxWidth);
  // Keeps the proportions, rounded: 400x300 gives (300 * 320 + 200) / 400 = 240. A very wide frame
  // such as 8192x1 would round to 0, hence the minimum of 1.
  sheet->thumbHeight = std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{height} * sheet->thumbWidth + width / 2) / width));
  sheet->columns = kSheetColumns;
  sheet->thumbs.clear();
  sheet->frames.clear();
  sheet->milliseconds.clear();
}

// The three lists grow together, so one index finds a thumbnail, its frame number and its time. A
// full sheet is left unchanged.
bool CAP_SheetAdd(CAP_ContactSheet* sheet, const CAP_Picture& picture, uint64_t frame, uint64_t milliseconds) {
  if (sheet->thumbs.size() >= CAP_MAX_SHEET_FRAMES) return false;
  sheet->thumbs.push_back(CAP_Shrink(picture, sheet->thumbWidth, sheet->thumbHeight));
  sheet->frames.push_back(frame);
  sheet->milliseconds.push_back(milliseconds);
  return true;
}

CAP_Picture CAP_SheetCompose(const CAP_ContactSheet& sheet) {
  uint32_t count = static_cast<uint32_t>(sheet.thumbs.size());
  // Fewer than five frames make a narrower sheet. With none, one column and one row remain, which
  // gives a blank cell and avoids dividing by zero.
  uint32_t columns = std::max<uint32_t>(1, std::min(sheet.columns, count));
  uint32_t rows = std::max<uint32_t>(1, (count + columns - 1) / columns);
  // Each cell includes the gap to its right and below; the extra kGap in the page size is the left
  // and top margin. Twelve frames of 400x300 make cells of 328x264 and a page of 1648x800.
  uint32_t cellWidth = sheet.thumbWidth + kGap, cellHeight = sheet.thumbHeight + kLabelHeight + kGap;
  CAP_Picture page;
  page.width = columns * cellWidth + kGap;
  page.height = rows * cellHeight + kGap;
  page.pixels.assign(size_t{page.width} * page.height, kBackground);
  for (uint32_t i = 0; i < count; ++i) {
    // Fills row by row: with five columns, frame index 7 goes to column 2 of row 1, at x = 8 + 2 *
    // 328 = 664 for 320-pixel thumbnails.
    uint32_t x = kGap + (i % columns) * cellWidth, y = kGap + (i / columns) * cellHeight;
    Blit(&page, sheet.thumbs[i], x, y);
    DrawText(&page, x, y + sheet.thumbHeight + 3, Label(sheet.frames[i], sheet.milliseconds[i]));
  }
  return page;
}

bool CAP_SheetWrite(const CAP_ContactSheet& sheet, const std::string& path, std::string* error) {
  return CAP_WritePng(CAP_SheetCompose(sheet), path, error);
}
