// Scroll text scene and bitmap font.
#include "scenes/scroll.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "runtime/file.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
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
// The scroll is laid out for a 400 × 300 frame; other frames centre that layout.
constexpr int32_t kLayoutWidth = 400;
constexpr int32_t kLayoutHeight = 300;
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
// `loss` (not below 0) and is raised to the carry, which falls by c per pixel.
void SpreadRow(uint8_t* row, int32_t width, int32_t loss, int32_t c) {
  int32_t carry = 0;
  for (int32_t x = 0; x < width; ++x) {
    int32_t v = std::max(std::max(row[x] - loss, 0), carry);
    row[x] = static_cast<uint8_t>(v);
    carry = std::max(v - c, 0);
  }
  carry = 0;
  for (int32_t x = width - 1; x >= 0; --x) {
    int32_t v = std::max(std::max(row[x] - loss, 0), carry);
    row[x] = static_cast<uint8_t>(v);
    carry = std::max(v - c, 0);
  }
}

void SpreadRows(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t loss, int32_t c) {
  if (!buffer || !ClipRows(&firstRow, &lastRow)) return;
  for (int32_t row = firstRow; row <= lastRow; ++row)
    SpreadRow(buffer + static_cast<int64_t>(row) * GBL_Width, GBL_Width, loss, c);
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
  std::memset(font, 0, sizeof(FONT_Font));
  TImage* image = IMAGE_Load(name, 8, false);
  if (!image) {
    FreeMem(font);
    return nullptr;
  }
  int64_t pixelCount = static_cast<int64_t>(image->bytesPerRow) * image->height;
  for (int64_t i = 0; i < pixelCount; ++i)
    if (image->bits[i] == 1) image->bits[i] = 0;
  font->glyphWidth = image->width / kGridColumns;
  font->glyphHeight = image->height / kGridRows;
  LOG_Message("Cargando fuente %s (%i,%i)", name, font->glyphWidth, font->glyphHeight);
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
  SpreadRows(buffer, firstRow, lastRow, 0, c);
}

void GLOW_FadeSpread(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c) {
  SpreadRows(buffer, firstRow, lastRow, std::max((120 - c) / 2, 0), c);
}

void GLOW_Blend(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count) {
  int32_t i = 0;
  while (i < count) {
    // Most of the glow is dark: eight dark bytes in a row leave their pixels as they are.
    uint64_t eight = 0;
    if (i + 8 <= count) std::memcpy(&eight, glow + i, 8);
    if (i + 8 <= count && eight == 0) {
      if (dst != src) std::memcpy(dst + i, src + i, 8 * sizeof(uint32_t));
      i += 8;
      continue;
    }
    // Red and blue share one product (each 255 - v times g fits its 16 bits), green has its own.
    int32_t end = std::min(i + 8, count);
    for (; i < end; ++i) {
      uint32_t p = src[i], g = glow[i];
      uint32_t redBlue = p & 0x00FF00FFu, green = p & 0x0000FF00u;
      redBlue += (((0x00FF00FFu - redBlue) * g) >> 8) & 0x00FF00FFu;
      green += (((0x0000FF00u - green) * g) >> 8) & 0x0000FF00u;
      dst[i] = (p & 0xFF000000u) | redBlue | green;
    }
  }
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
  g.font = FONT_Load("font\\avant.gif");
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
  if ((s & 2) == 0) GLOW_Decay(g.glow, g.glowSize);
  int64_t top = s / 16;
  auto sub = static_cast<int32_t>(s % 16);
  int32_t originX = (GBL_Width - kLayoutWidth) / 2, originY = (GBL_Height - kLayoutHeight) / 2;
  for (int32_t i = 0; i < kRowsShown; ++i) {
    // Past the loaded lines the scroll shows empty lines.
    const char* line = top + i < kTextEntries ? g.lines[top + i] : "";
    auto length = static_cast<int32_t>(std::strlen(line));
    int32_t x = originX + kLeftMargin + (265 - kAdvance * length) / 2;
    int32_t y = originY + 16 * i + 21 - sub;
    FONT_DrawText(x, y, line, g.font, g.glow, kAdvance, true);
    if (i == 0) {
      GLOW_FadeSpread(g.glow, y, y + 15, 1);
      GLOW_FadeSpread(g.glow, y, y + 15, (16 - sub) * 2);
    } else if (i == 1) {
      GLOW_FadeSpread(g.glow, y, y + 15, (16 - sub) * 2);
    } else if (i == kRowsShown - 1) {
      GLOW_Spread(g.glow, y, y + 15, (sub + 1) * 2);
    }
  }
  GLOW_Blend(GBL_Bits, GBL_Bits, g.glow, std::min(g.glowSize, GBL_Pixels));
}

const FONT_Font* SCROLL_Font() { return g.font; }
uint8_t* SCROLL_Glow() { return g.glow; }
int32_t SCROLL_GlowSize() { return g.glowSize; }
void SCROLL_Restart() { g.startTime = -1.0f; }
