// Scroll text scene and bitmap font.
#include "scenes/scroll.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "runtime/file.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "runtime/parallel.h"
#include "runtime/settings.h"
#include "scenes/frame_art.h"
#include "scenes/frame_scale.h"
#include "scenes/glow_blend.h"
#include "video/view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kGridColumns = 26;
constexpr int32_t kGridRows = 4;
constexpr int32_t kLeftMargin = 125;
constexpr int32_t kAdvance = 10;
constexpr int32_t kRowsShown = 16;
constexpr int32_t kStepsPerSecond = 20;
// The scroll is laid out for a 400 × 300 frame; other frames centre that
// layout scaled by the scale rule (the font made for the frame's scale).
constexpr int32_t kLayoutWidth = 400;
constexpr int32_t kLayoutHeight = 300;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kCellWidth = 12, kCellHeight = 16;  // the font's cells at 400 x 300
constexpr const char* kFontFile = "font\\avant.gif";
constexpr const char* kLargeFontFile = "font\\avant_large.gif";  // the same font eight times larger
constexpr int32_t kTextEntries = SCROLL_MAX_LINES + 1;
constexpr int32_t kMaxTextBytes = 1 << 20;

// Everything the scene holds between Init and Close.
struct State {
  FONT_Font* font;
  uint8_t* glow;          // one byte per frame pixel, and one spare
  int32_t glowSize;
  char (*lines)[SCROLL_LINE_CHARS + 1];
  float startTime = -1.0f;  // sequencer seconds of the first frame, -1 before it
};
State g = {};

// Cuts one glyph of the grid cell (column, band) out of an 8-bit picture.
FONT_Glyph* CutGlyph(const TImage* image, int32_t column, int32_t band, int32_t width, int32_t height) {
  auto* glyph = static_cast<FONT_Glyph*>(GetMem(static_cast<uint32_t>(offsetof(FONT_Glyph, pixels) + width * height + 1)));
  if (!glyph) return nullptr;
  glyph->width = width;
  glyph->height = height;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* source = image->bits + static_cast<int64_t>(band * height + row) * image->bytesPerRow + column * width;
    std::memcpy(glyph->pixels + row * width, source, static_cast<size_t>(width));
  }
  return glyph;
}

// Reads the whole of a text file through the file layer into a zero-ended block.
char* ReadText(const char* name, int32_t* size) {
  FileHandle file = nullptr;
  if (!FILE_Open(&file, name, "rb")) return nullptr;
  int32_t length = FILE_Size(file);
  if (length < 0 || length > kMaxTextBytes) {
    LOG_Error("Text file %s is too large", name);
    FILE_Close(file);
    return nullptr;
  }
  auto* text = static_cast<char*>(GetMem(static_cast<uint32_t>(length) + 1));
  if (text) {
    FILE_Read(text, 1, length, file);
    text[length] = 0;
  }
  FILE_Close(file);
  *size = length;
  return text;
}

// The pixel rows first..last of the glow buffer, held inside the frame.
bool ClipRows(int32_t* first, int32_t* last) {
  *first = std::max(*first, 0);
  *last = std::min(*last, GBL_Height - 1);
  return *first <= *last && GBL_Width > 0;
}

// One left-to-right and one right-to-left pass over a row: each byte loses
// `loss` (not below 0) and is raised to the carry, which falls by slope / 256
// per pixel (c × 256 for a slope of c; a frame of scale s takes c × 256 / s,
// so that the glow spreads as far across the picture).
void SpreadRow(uint8_t* row, int32_t width, int32_t loss, int32_t slope) {
  int32_t carry = 0;  // in 1/256
  for (int32_t x = 0; x < width; ++x) {
    int32_t v = std::max(std::max(row[x] - loss, 0), carry >> 8);
    row[x] = static_cast<uint8_t>(v);
    carry = std::max(v * 256 - slope, 0);
  }
  carry = 0;
  for (int32_t x = width - 1; x >= 0; --x) {
    int32_t v = std::max(std::max(row[x] - loss, 0), carry >> 8);
    row[x] = static_cast<uint8_t>(v);
    carry = std::max(v * 256 - slope, 0);
  }
}

// The rows are shared by the worker pool: each row is spread on its own.
void SpreadRows(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t loss, int32_t slope) {
  if (!buffer || !ClipRows(&firstRow, &lastRow)) return;
  int32_t width = GBL_Width;
  PARALLEL_For(firstRow, lastRow + 1, 0, [=](int32_t a, int32_t b) {
    for (int32_t row = a; row < b; ++row) SpreadRow(buffer + static_cast<int64_t>(row) * width, width, loss, slope);
  });
}

// The slope of a spread of c per pixel at scale s, in 1/256 per pixel.
int32_t Slope(int32_t c, float s) {
  if (s == 1.0f) return c * 256;
  return std::max(1, static_cast<int32_t>(std::lround(c * 256.0 / s)));
}

// The light a font picture gives where its text is blended three times over
// black (the progress screen's way): the sum over its pixels of
// 1 - (1 - g / 256)^3, each intensity g first multiplied by `gain` (values of 1
// count as 0, as in FONT_Load).
double Light(const TImage* image, double gain) {
  double sum = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(image->bytesPerRow) * image->height; ++i) {
    if (image->bits[i] <= 1) continue;
    double dark = 1.0 - std::min(255.0, std::round(image->bits[i] * gain)) / 256.0;
    sum += 1.0 - dark * dark * dark;
  }
  return sum;
}

// Brightens a resampled font so that its text gives as much light per cell as
// the 400 x 300 raster's times the cells' growth in area: the small raster's
// edges are a larger share of its letters, and partly covered pixels gain
// most from the glow's repeated blends. A raster already as bright is left.
void MatchLight(TImage* image, double areaGrowth) {
  TImage* base = IMAGE_Load(kFontFile, 8, false);
  if (!base) return;
  double want = Light(base, 1.0) * areaGrowth;
  IMAGE_Free(base);
  if (Light(image, 1.0) >= want) return;
  double low = 1.0, high = 4.0;
  for (int k = 0; k < 24; ++k) {
    double mid = (low + high) / 2;
    (Light(image, mid) < want ? low : high) = mid;
  }
  for (int64_t i = 0; i < static_cast<int64_t>(image->bytesPerRow) * image->height; ++i)
    image->bits[i] = static_cast<uint8_t>(std::min(255.0, std::round(image->bits[i] * high)));
}

// The font for the current frame: the 400 x 300 raster, or on other frames
// the large raster resampled to cells of 12 s x 16 s pixels.
FONT_Font* LoadFontForFrame() {
  float s = SCALE_Factor();
  if (s == 1.0f) return FONT_Load(kFontFile);
  int32_t cellWidth = SCALE_Size(kCellWidth, s), cellHeight = SCALE_Size(kCellHeight, s);
  TImage* large = IMAGE_Load(kLargeFontFile, 8, false);
  if (!large) {
    LOG_Message("No %s: %s resampled instead", kLargeFontFile, kFontFile);
    large = IMAGE_Load(kFontFile, 8, false);
  }
  if (!large) return nullptr;
  TImage* image = ART_ResampleWhole(large, kGridColumns * cellWidth, kGridRows * cellHeight);
  IMAGE_Free(large);
  if (!image) {
    LOG_Error("Could not resample the font to cells of %ix%i", cellWidth, cellHeight);
    return nullptr;
  }
  MatchLight(image, static_cast<double>(cellWidth) * cellHeight / (kCellWidth * kCellHeight));
  return FONT_FromImage(image, kLargeFontFile);
}

// Cuts the 88 glyphs of `image` into `font` (its block, not yet filled) and
// frees the picture; null, with the font freed, when a glyph cannot be made.
FONT_Font* CutFont(FONT_Font* font, TImage* image, const char* name) {
  std::memset(font, 0, sizeof(FONT_Font));
  int64_t pixelCount = static_cast<int64_t>(image->bytesPerRow) * image->height;
  for (int64_t i = 0; i < pixelCount; ++i)
    if (image->bits[i] == 1) image->bits[i] = 0;
  font->glyphWidth = image->width / kGridColumns;
  font->glyphHeight = image->height / kGridRows;
  LOG_Message("Cargando fuente %s (%i,%i)", name, font->glyphWidth, font->glyphHeight);
  // Every cell of the grid needs at least one pixel: a smaller picture would
  // give empty glyphs and an invisible text.
  if (font->glyphWidth < 1 || font->glyphHeight < 1) {
    LOG_Error("Font %s: its picture of %i x %i pixels cannot hold the grid of %i x %i glyphs (at least %i x %i "
              "pixels are needed)",
              name, image->width, image->height, kGridColumns, kGridRows, kGridColumns, kGridRows);
    IMAGE_Free(image);
    FreeMem(font);
    return nullptr;
  }
  bool complete = true;
  for (int32_t k = 0; k < 10; ++k) font->glyphs[k] = CutGlyph(image, k, 0, font->glyphWidth, font->glyphHeight);
  for (int32_t band = 1; band < kGridRows; ++band)
    for (int32_t k = 0; k < kGridColumns; ++k)
      font->glyphs[10 + kGridColumns * (band - 1) + k] =
          CutGlyph(image, k, band, font->glyphWidth, font->glyphHeight);
  for (FONT_Glyph* glyph : font->glyphs) complete = complete && glyph;
  IMAGE_Free(image);
  if (!complete) {
    FONT_Free(font);
    return nullptr;
  }
  return font;
}

void ReleaseScroll() {
  FONT_Free(g.font);
  if (g.glow) FreeMem(g.glow);
  if (g.lines) FreeMem(g.lines);
  g = {};
}

// Loads the scroll text into the line table; false when it gives no line.
bool LoadLines(const char* name) {
  int32_t size = 0;
  char* text = ReadText(name, &size);
  if (!text) return false;
  g.lines = static_cast<char (*)[SCROLL_LINE_CHARS + 1]>(GetMem(kTextEntries * (SCROLL_LINE_CHARS + 1)));
  int32_t count = g.lines ? SCROLL_ParseText(text, size, g.lines) : 0;
  FreeMem(text);
  if (g.lines && count == 0) LOG_Error("The text %s has no line", name);
  return count > 0;
}

}  // namespace

FONT_Font* FONT_Load(const char* name) {
  auto* font = static_cast<FONT_Font*>(GetMem(sizeof(FONT_Font)));
  if (!font) return nullptr;
  TImage* image = IMAGE_Load(name, 8, false);
  if (!image) {
    FreeMem(font);
    return nullptr;
  }
  return CutFont(font, image, name);
}

FONT_Font* FONT_FromImage(TImage* image, const char* name) {
  auto* font = static_cast<FONT_Font*>(GetMem(sizeof(FONT_Font)));
  if (!font) {
    IMAGE_Free(image);
    return nullptr;
  }
  return CutFont(font, image, name);
}

void FONT_Free(FONT_Font* font) {
  if (!font) return;
  for (FONT_Glyph* glyph : font->glyphs)
    if (glyph) FreeMem(glyph);
  FreeMem(font);
}

int32_t FONT_GlyphOf(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'Z') return 10 + (character - 'A');
  if (character >= 'a' && character <= 'z') return 36 + (character - 'a');
  switch (character) {
    case '.': return 62;
    case ',': return 63;
    case '(': return 66;
    case ')': return 67;
    case '{': return 68;
    case '}': return 69;
    case '?': return 70;
    case ':': return 71;
    case '@': return 72;
    case '<': return 73;
    case '>': return 74;
    case '+': return 75;
    case '-': return 76;
    case '!': return 77;
    case '"': return 78;
    default: return FONT_BLANK_GLYPH;
  }
}

void FONT_DrawGlyph(int32_t x, int32_t y, const FONT_Glyph* glyph, uint8_t* buffer, int32_t rowLength) {
  if (!glyph || !buffer || rowLength <= 0) return;
  // Only the part of the glyph inside the buffer's rows and columns is drawn.
  int32_t firstColumn = std::max(0, -x), lastColumn = std::min(glyph->width, rowLength - x);
  int32_t firstRow = std::max(0, -y), lastRow = std::min(glyph->height, GBL_Height - y);
  for (int32_t row = firstRow; row < lastRow; ++row) {
    const uint8_t* source = glyph->pixels + row * glyph->width;
    uint8_t* target = buffer + static_cast<int64_t>(y + row) * rowLength + x;
    for (int32_t column = firstColumn; column < lastColumn; ++column)
      target[column] = std::max(target[column], source[column]);
  }
}

void FONT_DrawText(int32_t x, int32_t y, const char* text, const FONT_Font* font, uint8_t* buffer,
                   int32_t advance, bool enabled) {
  if (!enabled || !text || !font) return;
  if (advance == 0) advance = font->glyphWidth;
  for (const char* c = text; *c; ++c) {
    FONT_DrawGlyph(x, y, font->glyphs[FONT_GlyphOf(*c)], buffer, GBL_Width);
    x += advance;
  }
}

void GLOW_Spread(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c) {
  SpreadRows(buffer, firstRow, lastRow, 0, c * 256);
}

void GLOW_FadeSpread(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c) {
  SpreadRows(buffer, firstRow, lastRow, std::max((120 - c) / 2, 0), c * 256);
}

void GLOW_SpreadScaled(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c, float s) {
  SpreadRows(buffer, firstRow, lastRow, 0, Slope(c, s));
}

void GLOW_FadeSpreadScaled(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c, float s) {
  SpreadRows(buffer, firstRow, lastRow, std::max((120 - c) / 2, 0), Slope(c, s));
}

void GLOW_Blend(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count) {
  GLOW_BlendVector(dst, src, glow, count);
}

void GLOW_Decay(uint8_t* buffer, int32_t count) {
  for (int32_t group = 0; group + 16 <= count; group += 16) {
    uint32_t words[4];
    std::memcpy(words, buffer + group, sizeof(words));
    words[0] = (words[0] >> 1) & 0x7F7F7F7Fu;
    words[1] = (words[1] >> 2) & 0x3F3F3F3Fu;
    words[2] = (words[2] >> 1) & 0x7F7F7F7Fu;
    words[3] = (words[3] >> 2) & 0x3F3F3F3Fu;
    std::memcpy(buffer + group, words, sizeof(words));
  }
}

int32_t SCROLL_ParseText(const char* text, int32_t size, char (*lines)[SCROLL_LINE_CHARS + 1]) {
  std::memset(lines, 0, sizeof(lines[0]) * kTextEntries);
  int32_t line = 0, column = 0;
  for (int32_t i = 0; i < size && text[i] != '^'; ++i) {
    if (text[i] == '\n') {
      // Later lines than the 400th all land in the entry after it.
      if (line < SCROLL_MAX_LINES) ++line;
      column = 0;
      std::memset(lines[line], 0, sizeof(lines[line]));
    } else if (column < SCROLL_LINE_CHARS) {
      lines[line][column++] = text[i];
    }
  }
  // What follows the last line feed is not a line.
  std::memset(lines[line], 0, sizeof(lines[line]));
  return line;
}

bool SCROLL_Init() {
  LOG_Message("Initializing Dunor Scroll");
  g.font = LoadFontForFrame();
  if (!g.font) return false;
  g.glowSize = GBL_Pixels > 0 ? GBL_Pixels : 0;
  g.glow = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(g.glowSize) + 1));
  if (!g.glow) {
    ReleaseScroll();
    return false;
  }
  std::memset(g.glow, 0, static_cast<size_t>(g.glowSize) + 1);
  if (!LoadLines(GBL_AltScrollText ? "gay.txt" : "texte.txt")) {
    ReleaseScroll();
    return false;
  }
  g.startTime = -1.0f;
  return true;
}

void SCROLL_Close() {
  LOG_Message("Closing Dunor Scroll");
  ReleaseScroll();
}

void SCROLL_Register() { GUIO_AddPublicFunction(SCROLL_Scene1, "dunorSCROLL_Scene1"); }

void SCROLL_Scene1(float) {
  if (!g.font || !g.glow || !g.lines || !GBL_Bits) return;
  if (g.startTime < 0.0f) g.startTime = GUIO_Seconds;
  float steps = (GUIO_Seconds - g.startTime) * static_cast<float>(kStepsPerSecond);
  auto s = static_cast<int64_t>(std::nearbyint(std::max(steps, 0.0f)));
  if ((s & 2) == 0) {
    PARALLEL_For(0, g.glowSize / 16, 0, [](int32_t a, int32_t b) { GLOW_Decay(g.glow + a * 16, (b - a) * 16); });
  }
  int64_t top = s / 16;
  auto sub = static_cast<int32_t>(s % 16);
  // The layout's sizes by the scale rule (exactly the numbers above at 400 x 300).
  float scale = SCALE_Factor();
  int32_t originX = (GBL_Width - SCALE_Size(kLayoutWidth, scale)) / 2;
  int32_t originY = (GBL_Height - SCALE_Size(kLayoutHeight, scale)) / 2;
  int32_t advance = SCALE_Size(kAdvance, scale), rows = SCALE_Size(kRowHeight, scale);
  for (int32_t i = 0; i < kRowsShown; ++i) {
    // Past the loaded lines the scroll shows empty lines.
    const char* line = top + i < kTextEntries ? g.lines[top + i] : "";
    auto length = static_cast<int32_t>(std::strlen(line));
    int32_t x = originX + SCALE_Size(kLeftMargin + (265 - kAdvance * length) / 2, scale);
    int32_t y = originY + SCALE_Size(kRowHeight * i + 21 - sub, scale);
    int32_t bottom = y + rows - 1;
    FONT_DrawText(x, y, line, g.font, g.glow, advance, true);
    if (i == 0) {
      GLOW_FadeSpreadScaled(g.glow, y, bottom, 1, scale);
      GLOW_FadeSpreadScaled(g.glow, y, bottom, (16 - sub) * 2, scale);
    } else if (i == 1) {
      GLOW_FadeSpreadScaled(g.glow, y, bottom, (16 - sub) * 2, scale);
    } else if (i == kRowsShown - 1) {
      GLOW_SpreadScaled(g.glow, y, bottom, (sub + 1) * 2, scale);
    }
  }
  // The blend and the decay work on each pixel (each group of 16 bytes) on its
  // own: pieces of whole rows (groups) on the worker pool's threads.
  int32_t count = std::min(g.glowSize, GBL_Pixels), width = std::max(GBL_Width, 1);
  PARALLEL_For(0, (count + width - 1) / width, 0, [count, width](int32_t a, int32_t b) {
    int32_t start = a * width, end = std::min(b * width, count);
    GLOW_Blend(GBL_Bits + start, GBL_Bits + start, g.glow + start, end - start);
  });
}

const FONT_Font* SCROLL_Font() { return g.font; }
uint8_t* SCROLL_Glow() { return g.glow; }
int32_t SCROLL_GlowSize() { return g.glowSize; }
void SCROLL_Restart() { g.startTime = -1.0f; }
