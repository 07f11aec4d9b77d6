// The scroll text scene and its bitmap font: glowing white letters that scroll
// upward over whatever the view holds. Letters are max-blitted into a glow
// buffer (one intensity byte per pixel), smeared sideways, faded, and used to
// brighten the view. The progress screen of the production main and the letters
// scene use the same font, glow buffer and brightening.
// Depends on: image (font picture), runtime (memory, file, log), guio (clock, registry), video (view).
#pragma once
#include <cstdint>

struct TImage;

constexpr int32_t FONT_GLYPHS = 88;
constexpr int32_t FONT_BLANK_GLYPH = 80;

// One glyph: its size, then width × height intensity bytes row by row (one GetMem block).
struct FONT_Glyph {
  int32_t width;
  int32_t height;
  uint8_t pixels[1];
};

// A font cut from a 26 × 4 grid of cells (one GetMem block plus one per glyph).
struct FONT_Font {
  FONT_Glyph* glyphs[FONT_GLYPHS];
  int32_t glyphWidth;
  int32_t glyphHeight;
};

// Loads the font picture `name` (8-bit, values are intensities; value 1 counts
// as 0) and cuts its 88 glyphs; null when the picture cannot be loaded.
FONT_Font* FONT_Load(const char* name);
// The same from an 8-bit picture already loaded (`name` for the log line);
// the picture is freed in every case.
FONT_Font* FONT_FromImage(TImage* image, const char* name);
// Frees the glyphs and the font; null is ignored.
void FONT_Free(FONT_Font* font);
// The glyph number of a character: digits 0-9, capitals 10-35, small letters
// 36-61, punctuation 62-78; every other character the blank, 80.
int32_t FONT_GlyphOf(char character);
// Max-blits a glyph into an intensity buffer whose rows are `rowLength` bytes,
// with its top-left corner at (x, y). The buffer holds GBL_Height rows; parts of
// the glyph outside the rows or outside [0, rowLength) are not drawn.
void FONT_DrawGlyph(int32_t x, int32_t y, const FONT_Glyph* glyph, uint8_t* buffer, int32_t rowLength);
// Draws `text` glyph by glyph from (x, y) into `buffer` (rows of GBL_Width bytes),
// moving `advance` pixels per character (the glyph width when 0); nothing when
// not enabled.
void FONT_DrawText(int32_t x, int32_t y, const char* text, const FONT_Font* font, uint8_t* buffer,
                   int32_t advance, bool enabled);

// Spreads bright bytes sideways over rows firstRow..lastRow (rows of GBL_Width
// bytes) with a slope of c per pixel, left to right then right to left.
void GLOW_Spread(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c);
// Like GLOW_Spread, and each pass also takes (120 - c) / 2 off every byte.
void GLOW_FadeSpread(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c);
// The two passes on a frame of scale s (scale rule): the glow falls by c / s
// per pixel, so it spreads as far across the picture; exactly the passes
// above when s is 1.
void GLOW_SpreadScaled(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c, float s);
void GLOW_FadeSpreadScaled(uint8_t* buffer, int32_t firstRow, int32_t lastRow, int32_t c, float s);
// Brightens count pixels by their glow bytes: each colour byte v becomes
// v + (g × (255 - v) >> 8); the top byte is copied. dst and src may be the same.
void GLOW_Blend(uint32_t* dst, const uint32_t* src, const uint8_t* glow, int32_t count);
// The scroll's decay: in each group of 16 bytes, bytes 0-3 and 8-11 are halved and
// bytes 4-7 and 12-15 quartered; the count mod 16 bytes at the end stay.
void GLOW_Decay(uint8_t* buffer, int32_t count);

// Most text lines the scroll keeps, and most characters per line.
constexpr int32_t SCROLL_MAX_LINES = 400;
constexpr int32_t SCROLL_LINE_CHARS = 32;

// Splits a scroll text (up to the first "^", or the end when there is none) into
// lines of at most 32 characters; at most 400 lines are counted, later lines all
// land in the entry after the 400th. `lines` holds 401 entries of 33 bytes. The
// number of lines found (0 when the text gives none).
int32_t SCROLL_ParseText(const char* text, int32_t size, char (*lines)[SCROLL_LINE_CHARS + 1]);

// Loads the font, the glow buffer (one byte per pixel of the current view) and
// the text ("gay.txt" with -gay, else "texte.txt"). False, with what was taken
// released, when one of them fails.
bool SCROLL_Init();
// Frees the font, the glow buffer and the text.
void SCROLL_Close();
// Registers "dunorSCROLL_Scene1" with the sequencer.
void SCROLL_Register();
// Public function "dunorSCROLL_Scene1": the scroll at 20 steps per second of
// GUIO_Seconds since its first call (f is ignored).
void SCROLL_Scene1(float f);

// The loaded font and glow buffer (null before SCROLL_Init), for the progress screen.
const FONT_Font* SCROLL_Font();
uint8_t* SCROLL_Glow();
// Bytes in the glow buffer.
int32_t SCROLL_GlowSize();
// Forgets the start time, so that the next frame starts the scroll from its first line.
void SCROLL_Restart();
