// Scroll text scene and bitmap font: the font cut from its picture, glyph
// blits clipped at every edge, the glow passes, the blend, the text rules, the
// scroll's layout and decay, and golden pictures of the scroll and the
// progress screen.
#include "scenes/scroll.h"
#include "guio/timeline.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "shell/production.h"
#include "video/view.h"
#include "tests/render/frame.h"
#include "tests/support/capture.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/gifwriter/gifwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = char[SCROLL_MAX_LINES + 1][SCROLL_LINE_CHARS + 1];

// The frame fixture (guard rows above and below the view, whose rows are
// adjacent as the production's; checked when it goes), filled with a fixed
// background.
class FrameFixture : public TestFrame {
 public:
  FrameFixture(int32_t width, int32_t height) : TestFrame(width, height, -1, -1, Rows::Adjacent) {
    std::vector<uint32_t> background(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        background[static_cast<size_t>(y) * width + x] =
            static_cast<uint32_t>(((x * 96) / width) << 16 | ((y * 64) / height) << 8 | 40);
    SetPixels(background);
  }
  ~FrameFixture() { EXPECT_TRUE(GuardsIntact()) << "a write outside the frame"; }
};

// Writes a font picture whose every cell is a solid block of `value`, and the
// texts, into the working folder.
void WriteSolidFont(uint8_t value, int cellWidth = 12, int cellHeight = 16) {
  int width = cellWidth * 26, height = cellHeight * 4;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, value);
  std::filesystem::create_directories("font");
  WriteWholeFile("font/avant.gif", GIFW_Encode(width, height, indices, GIFW_GreyOptions()));
}

// The bounding box of the non-zero bytes of a buffer's rows first..last.
struct Box {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Box InkBox(const uint8_t* buffer, int width, int firstRow, int lastRow) {
  Box box;
  for (int y = firstRow; y <= lastRow; ++y)
    for (int x = 0; x < width; ++x)
      if (buffer[static_cast<size_t>(y) * width + x]) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

}  // namespace

TEST(FontGlyphTest, CharacterMap) {
  const std::pair<char, int32_t> cases[] = {
      {'0', 0},  {'9', 9},  {'A', 10}, {'Z', 35}, {'a', 36}, {'z', 61}, {'.', 62}, {',', 63},
      {'(', 66}, {')', 67}, {'{', 68}, {'}', 69}, {'?', 70}, {':', 71}, {'@', 72}, {'<', 73},
      {'>', 74}, {'+', 75}, {'-', 76}, {'!', 77}, {'"', 78}, {' ', 80}, {'#', 80}, {'\r', 80},
      {'^', 80}, {static_cast<char>(0xE9), 80}};
  for (const auto& [character, glyph] : cases) EXPECT_EQ(FONT_GlyphOf(character), glyph) << int(character);
}

TEST(FontLoadTest, CutsTheGridAndTurnsOnesIntoZeros) {
  TempDir dir;
  LogCapture log;
  // Each cell holds its own number in its first byte and 1 everywhere else.
  const int cw = 5, ch = 3, width = cw * 26, height = ch * 4;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 1);
  for (int band = 0; band < 4; ++band)
    for (int k = 0; k < 26; ++k) indices[static_cast<size_t>(band * ch) * width + k * cw] = static_cast<uint8_t>(2 + band * 26 + k);
  WriteWholeFile("grid.gif", GIFW_Encode(width, height, indices, GIFW_GreyOptions()));
  FONT_Font* font = FONT_Load("grid.gif");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(log.contains("Cargando fuente grid.gif (5,3)"));
  EXPECT_EQ(font->glyphWidth, cw);
  EXPECT_EQ(font->glyphHeight, ch);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(font->glyphs[k]->pixels[0], 2 + k) << k;
  for (int band = 1; band < 4; ++band)
    for (int k = 0; k < 26; ++k) {
      const FONT_Glyph* glyph = font->glyphs[10 + 26 * (band - 1) + k];
      ASSERT_EQ(glyph->width, cw);
      EXPECT_EQ(glyph->pixels[0], 2 + band * 26 + k);
      for (int i = 1; i < cw * ch; ++i) ASSERT_EQ(glyph->pixels[i], 0) << "value 1 must read as 0";
    }
  FONT_Free(font);
}

// A picture must give every cell of the 26 x 4 grid at least one pixel; a
// smaller one is refused with its size named, not cut into empty glyphs.
TEST(FontLoadTest, PictureTooSmallForTheGridIsRefused) {
  struct Case {
    int width, height;
    bool loads;
  };
  const Case cases[] = {{9, 5, false}, {25, 40, false}, {260, 3, false}, {26, 4, true}};
  for (const Case& c : cases) {
    TempDir dir;
    LogCapture log;
    std::vector<uint8_t> indices(static_cast<size_t>(c.width) * c.height, 2);
    WriteWholeFile("small.gif", GIFW_Encode(c.width, c.height, indices, GIFW_GreyOptions()));
    FONT_Font* font = FONT_Load("small.gif");
    std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    EXPECT_EQ(font != nullptr, c.loads) << size;
    EXPECT_EQ(log.contains("Font small.gif: its picture of " + size + " pixels cannot hold the grid of 26 x 4 glyphs"),
              !c.loads)
        << size;
    FONT_Free(font);
  }
}

TEST(FontLoadTest, MissingPictureGivesNull) {
  TempDir dir;
  LogCapture log;
  EXPECT_EQ(FONT_Load("font\\none.gif"), nullptr);
}

TEST(FontLoadTest, TheProductionFontHasItsCellsAndEmptyUnusedCells) {
  LogCapture log;
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(TAVOLEN_ASSET_DIR);
  FONT_Font* font = FONT_Load("font\\avant.gif");
  std::filesystem::current_path(previous);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->glyphWidth, 12);
  EXPECT_EQ(font->glyphHeight, 16);
  auto ink = [&](int glyph) {
    int sum = 0;
    for (int i = 0; i < 12 * 16; ++i) sum += font->glyphs[glyph]->pixels[i];
    return sum;
  };
  for (char c : std::string("09AZaz.,(){}?:@<>+-!\"")) EXPECT_GT(ink(FONT_GlyphOf(c)), 0) << c;
  for (int glyph : {64, 65, 79, 80, 81, 87}) EXPECT_EQ(ink(glyph), 0) << glyph;
  // Nothing touches a cell's left or right edge, so no glyph is cut.
  for (int glyph = 0; glyph < FONT_GLYPHS; ++glyph)
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(font->glyphs[glyph]->pixels[y * 12], 0) << glyph;
      EXPECT_EQ(font->glyphs[glyph]->pixels[y * 12 + 11], 0) << glyph;
    }
  // Every glyph reads as itself: "i" and "j" have a dot with a clear row
  // between it and the stem, "l" and "I" are one unbroken stroke; no two
  // letters or digits are the same picture.
  auto rowInk = [&](char c, int y) {
    int sum = 0;
    for (int x = 0; x < 12; ++x) sum += font->glyphs[FONT_GlyphOf(c)]->pixels[y * 12 + x];
    return sum;
  };
  auto gaps = [&](char c) {  // clear rows between inked rows
    int first = -1, last = -1, clear = 0;
    for (int y = 0; y < 16; ++y)
      if (rowInk(c, y) > 128) {
        if (first < 0) first = y;
        last = y;
      }
    for (int y = first; y <= last; ++y) clear += rowInk(c, y) <= 128;
    return clear;
  };
  for (char c : std::string("ij")) EXPECT_GE(gaps(c), 1) << c << " has its dot apart from the stem";
  for (char c : std::string("lI1")) EXPECT_EQ(gaps(c), 0) << c;
  std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (size_t a = 0; a < chars.size(); ++a)
    for (size_t b = a + 1; b < chars.size(); ++b) {
      const FONT_Glyph* ga = font->glyphs[FONT_GlyphOf(chars[a])];
      const FONT_Glyph* gb = font->glyphs[FONT_GlyphOf(chars[b])];
      int differ = 0;
      for (int i = 0; i < 12 * 16; ++i) differ += std::abs(ga->pixels[i] - gb->pixels[i]) > 96;
      EXPECT_GE(differ, 4) << chars[a] << " and " << chars[b] << " look alike";
    }
  FONT_Free(font);
}

// Glyphs drawn across every edge write only inside the buffer (the buffer is
// exactly the frame's size, so AddressSanitizer sees any write outside).
TEST(FontDrawTest, GlyphsAreClippedAtEveryEdge) {
  FrameFixture frame(40, 30);
  const int w = 7, h = 5;
  std::vector<uint8_t> storage(8 + w * h);
  auto* glyph = reinterpret_cast<FONT_Glyph*>(storage.data());
  glyph->width = w;
  glyph->height = h;
  for (int i = 0; i < w * h; ++i) glyph->pixels[i] = static_cast<uint8_t>(10 + i);
  const std::pair<int, int> places[] = {{-3, 10}, {36, 10}, {10, -2}, {10, 27}, {-6, -4},
                                        {39, 29}, {-7, 0},  {40, 0},  {0, 30},  {-100, -100}};
  for (const auto& [x, y] : places) {
    std::vector<uint8_t> buffer(40 * 30, 0);
    FONT_DrawGlyph(x, y, glyph, buffer.data(), 40);
    for (int py = 0; py < 30; ++py)
      for (int px = 0; px < 40; ++px) {
        int gx = px - x, gy = py - y;
        uint8_t want = gx >= 0 && gx < w && gy >= 0 && gy < h ? glyph->pixels[gy * w + gx] : 0;
        ASSERT_EQ(buffer[static_cast<size_t>(py) * 40 + px], want) << x << "," << y;
      }
  }
}

TEST(FontDrawTest, MaxBlitKeepsTheBrighterByte) {
  FrameFixture frame(8, 4);
  uint8_t storage[8 + 2] = {};
  auto* glyph = reinterpret_cast<FONT_Glyph*>(storage);
  glyph->width = 2;
  glyph->height = 1;
  glyph->pixels[0] = 50;
  glyph->pixels[1] = 200;
  std::vector<uint8_t> buffer(32, 100);
  FONT_DrawGlyph(3, 1, glyph, buffer.data(), 8);
  EXPECT_EQ(buffer[8 + 3], 100);
  EXPECT_EQ(buffer[8 + 4], 200);
}

TEST(GlowTest, SpreadAndFadeSpreadAroundOneBrightByte) {
  FrameFixture frame(9, 1);
  std::vector<uint8_t> row(9, 0);
  row[4] = 255;
  GLOW_Spread(row.data(), 0, 0, 50);
  EXPECT_EQ(row, (std::vector<uint8_t>{55, 105, 155, 205, 255, 205, 155, 105, 55}));
  // c = 100: each pass takes (120 - 100) / 2 = 10 off every byte.
  std::fill(row.begin(), row.end(), 0);
  row[4] = 255;
  GLOW_FadeSpread(row.data(), 0, 0, 100);
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 35, 135, 235, 135, 35, 0, 0}));
}

TEST(GlowTest, PassesStayInsideTheFrameRows) {
  FrameFixture frame(16, 4);
  std::vector<uint8_t> buffer(64, 200);
  GLOW_FadeSpread(buffer.data(), -20, 100, 1);
  GLOW_Spread(buffer.data(), 2, 1, 3);  // an empty range does nothing
  for (uint8_t v : buffer) EXPECT_EQ(v, 200 - 2 * 59);
}

TEST(GlowTest, BlendArithmetic) {
  struct Case {
    uint32_t pixel;
    uint8_t glow;
    uint32_t want;
  };
  const Case cases[] = {
      {0x12345678u, 0, 0x12345678u},    // no glow: unchanged
      {0xAB000000u, 255, 0xABFEFEFEu},  // black under full glow: 254, top byte kept
      {0x00FFFFFFu, 255, 0x00FFFFFFu},  // white stays white
      {0x00648000u, 128, 0x00B1BF7Fu},  // 100 + (128 × 155 >> 8) = 177 ...
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    GLOW_Blend(&out, &c.pixel, &c.glow, 1);
    EXPECT_EQ(out, c.want) << std::hex << c.pixel << " glow " << std::dec << int(c.glow);
    uint32_t inPlace = c.pixel;
    GLOW_Blend(&inPlace, &inPlace, &c.glow, 1);
    EXPECT_EQ(inPlace, c.want);
  }
}

// The blend skips runs of dark glow; it must give what the per-pixel rule gives,
// in place or not, for any count.
TEST(GlowTest, BlendEqualsThePerPixelRuleOverDarkRuns) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t count : {0, 1, 7, 8, 9, 63, 1000}) {
    std::vector<uint32_t> src(static_cast<size_t>(count)), dst(src.size(), 0xDEADBEEFu), want(src.size());
    std::vector<uint8_t> glow(src.size());
    for (int32_t i = 0; i < count; ++i) {
      src[i] = next();
      glow[i] = (next() >> 8) % 3 == 0 ? static_cast<uint8_t>(next() >> 24) : 0;
      uint32_t out = src[i] & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = (src[i] >> shift) & 0xFF;
        out |= (v + ((glow[i] * (255 - v)) >> 8)) << shift;
      }
      want[i] = out;
    }
    GLOW_Blend(dst.data(), src.data(), glow.data(), count);
    EXPECT_EQ(dst, want) << count;
    GLOW_Blend(src.data(), src.data(), glow.data(), count);
    EXPECT_EQ(src, want) << count;
  }
}

TEST(GlowTest, DecayHalvesAndQuartersWholeGroupsOnly) {
  std::vector<uint8_t> buffer(35, 0xFF);
  GLOW_Decay(buffer.data(), 35);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(buffer[i], (i / 4) % 2 == 0 ? 0x7F : 0x3F) << i;
  for (int i = 32; i < 35; ++i) EXPECT_EQ(buffer[i], 0xFF) << i;
}

TEST(ScrollTextTest, FileRules) {
  struct Case {
    std::string text;
    int32_t count;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"^first\n", 0, {""}},
      {"one\ntwo\nlost^", 2, {"one", "two", ""}},
      {"one\n\nthree\n^", 3, {"one", "", "three"}},
      {"carriage\r\n^", 1, {"carriage\r"}},
      {"no end mark\nsecond\n", 2, {"no end mark", "second"}},
      {std::string(40, 'x') + "\n^", 1, {std::string(32, 'x')}},
  };
  static Lines lines;
  for (const Case& c : cases) {
    EXPECT_EQ(SCROLL_ParseText(c.text.data(), static_cast<int32_t>(c.text.size()), lines), c.count) << c.text;
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(std::string(lines[i]), c.lines[i]) << c.text;
  }
}

TEST(ScrollTextTest, LinesPastTheFourHundredthShareOneEntry) {
  std::string text;
  for (int i = 0; i < 405; ++i) text += "line" + std::to_string(i) + "\n";
  text += "^";
  static Lines lines;
  EXPECT_EQ(SCROLL_ParseText(text.data(), static_cast<int32_t>(text.size()), lines), SCROLL_MAX_LINES);
  EXPECT_EQ(std::string(lines[399]), "line399");
}

class ScrollSceneTest : public ::testing::Test {
 protected:
  void Start(const std::string& text, int32_t width = 400, int32_t height = 300) {
    frame = std::make_unique<FrameFixture>(width, height);
    WriteSolidFont(255);
    WriteWholeFile("texte.txt", text);
    ASSERT_TRUE(SCROLL_Init());
  }
  void TearDown() override { SCROLL_Close(); }
  // Runs a frame at step s of the scroll (the first call sets the start).
  void FrameAtStep(int s) {
    GUIO_Seconds = 100.0f + static_cast<float>(s) / 20.0f;
    SCROLL_Scene1(0.0f);
  }
  TempDir dir;
  LogCapture log;
  std::unique_ptr<FrameFixture> frame;
};

TEST_F(ScrollSceneTest, LogLinesAndGlowBufferOfTheFrameSize) {
  Start("a\n^");
  EXPECT_TRUE(log.contains("Initializing Dunor Scroll"));
  EXPECT_EQ(SCROLL_GlowSize(), 400 * 300);
  SCROLL_Close();
  EXPECT_TRUE(log.contains("Closing Dunor Scroll"));
  EXPECT_EQ(SCROLL_Font(), nullptr);
}

// Texts larger than the fuzz target's (it takes at most 64 KiB): a text of
// 300 KiB with one line of 100 KiB loads, keeps 400 lines, plays past its end
// and gives back all it took.
TEST_F(ScrollSceneTest, ATextOfHundredsOfKilobytesLoadsAndPlays) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "line " + std::to_string(i) + " of a long text, long enough\n";
  text += std::string(100 * 1024, 'W') + "\n^";
  ASSERT_GT(text.size(), size_t{300 * 1024});
  frame = std::make_unique<FrameFixture>(400, 300);
  WriteSolidFont(255);
  WriteWholeFile("texte.txt", text);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  ASSERT_TRUE(SCROLL_Init());
  for (int s : {0, 20, 4000, 100000}) FrameAtStep(s);
  SCROLL_Close();
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks);
}

TEST_F(ScrollSceneTest, TextWithoutLinesFailsAndReleasesTheFont) {
  frame = std::make_unique<FrameFixture>(40, 30);
  WriteSolidFont(255);
  WriteWholeFile("texte.txt", "^nothing");
  EXPECT_FALSE(SCROLL_Init());
  EXPECT_EQ(SCROLL_Font(), nullptr);
  EXPECT_EQ(SCROLL_Glow(), nullptr);
}

TEST_F(ScrollSceneTest, AlternateTextWithGay) {
  frame = std::make_unique<FrameFixture>(40, 30);
  WriteSolidFont(255);
  WriteWholeFile("gay.txt", "other\n^");
  GBL_AltScrollText = true;
  bool started = SCROLL_Init();
  GBL_AltScrollText = false;
  EXPECT_TRUE(started);
}

// At s = 0 the first row is at y = 21 and the 16th at y = 261; a line of 26
// characters starts at x = 127. Rows 2-14 get no glow pass, so their ink is
// exactly the solid glyphs.
TEST_F(ScrollSceneTest, LayoutAtStepZero) {
  std::string text;
  for (int i = 0; i < 16; ++i) text += (i == 5 ? std::string(26, 'M') : i == 6 ? std::string("AB") : "X") + "\n";
  Start(text + "^");
  FrameAtStep(0);
  const uint8_t* glow = SCROLL_Glow();
  Box wide = InkBox(glow, 400, 16 * 5 + 21, 16 * 5 + 21 + 15);
  EXPECT_EQ(wide.left, 127);
  EXPECT_EQ(wide.right, 127 + 25 * 10 + 11);
  EXPECT_EQ(wide.top, 16 * 5 + 21);
  EXPECT_EQ(wide.bottom, 16 * 5 + 21 + 15);
  Box two = InkBox(glow, 400, 16 * 6 + 21, 16 * 6 + 21 + 15);
  EXPECT_EQ(two.left, 125 + (265 - 20) / 2);
  // The 16th row: drawn at 261, then spread sideways only.
  Box last = InkBox(glow, 400, 261, 299);
  EXPECT_EQ(last.top, 261);
  EXPECT_EQ(last.bottom, 276);
}

TEST_F(ScrollSceneTest, DecayOnlyWhenBitOneOfTheStepIsClear) {
  Start("A\n^");
  FrameAtStep(0);
  for (int s : {1, 2, 3, 4, 5, 6}) {
    // A marker byte far from the text shows whether this frame decayed.
    uint8_t* glow = SCROLL_Glow();
    glow[400 * 299 - 16] = 200;
    FrameAtStep(s);
    EXPECT_EQ(glow[400 * 299 - 16], (s & 2) == 0 ? 100 : 200) << "step " << s;
  }
}

// At every frame size, larger or smaller than the layout, each frame writes
// only inside the frame (its guard rows stay as they were); the text shows
// where the layout fits; and once the scroll has run past the text the glow
// dies away (every byte halves at least every other step and nothing new is
// drawn), so the frame is its background again.
TEST_F(ScrollSceneTest, RunsPastTheTextAndAtAnyFrameSize) {
  for (auto [w, h] : {std::pair{400, 300}, {1920, 1080}, {120, 90}, {64, 48}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Start(std::string(31, 'W') + "\nshort\n^", w, h);
    const std::vector<uint32_t> background = frame->Pixels();
    for (int s : {0, 7, 16, 200, 401 * 16}) {
      frame->SetPixels(background);
      FrameAtStep(s);
      ASSERT_TRUE(frame->GuardsIntact()) << "step " << s;
      if (s == 16 && w >= 400) {
        EXPECT_NE(frame->Pixels(), background) << "the first lines show";
      }
    }
    for (int s = 5000 * 16; s < 5000 * 16 + 32; ++s) {
      frame->SetPixels(background);
      FrameAtStep(s);
      ASSERT_TRUE(frame->GuardsIntact()) << "step " << s;
    }
    EXPECT_EQ(frame->Pixels(), background) << "the glow of the text is gone";
    SCROLL_Close();
  }
}

TEST_F(ScrollSceneTest, GoldenScrollFrames) {
  frame = std::make_unique<FrameFixture>(400, 300);
  std::filesystem::create_directories("font");
  std::filesystem::copy_file(std::string(TAVOLEN_ASSET_DIR) + "/font/avant.gif", "font/avant.gif");
  std::filesystem::copy_file(std::string(TAVOLEN_ASSET_DIR) + "/texte.txt", "texte.txt");
  ASSERT_TRUE(SCROLL_Init());
  std::vector<uint32_t> background = frame->Pixels();
  // Steps at 25 frames per second; pictures at 2, 6 and 15 seconds.
  for (int tick = 0; tick <= 15 * 25; ++tick) {
    frame->SetPixels(background);
    GUIO_Seconds = 100.0f + static_cast<float>(tick) / 25.0f;
    SCROLL_Scene1(0.0f);
    if (tick == 2 * 25 || tick == 6 * 25 || tick == 15 * 25) {
      std::string name = "scenes/scroll_" + std::to_string(tick / 25) + "s";
      EXPECT_EQ(GOLDEN_Check(name, frame->Pixels().data(), 400, 300, 400), "");
    }
  }
}

TEST(ProgressScreenTest, TextMarksThePosition) {
  char text[18];
  DEMO_ProgressText(0, text);
  EXPECT_STREQ(text, "Wait.0...........");
  DEMO_ProgressText(9, text);
  EXPECT_STREQ(text, "Wait..........0..");
}

TEST(ProgressScreenTest, GoldenProgressScreens) {
  TempDir dir;
  LogCapture log;
  FrameFixture frame(400, 300);
  std::filesystem::create_directories("font");
  std::filesystem::copy_file(std::string(TAVOLEN_ASSET_DIR) + "/font/avant.gif", "font/avant.gif");
  WriteWholeFile("texte.txt", "a\n^");
  ASSERT_TRUE(SCROLL_Init());
  for (int position : {0, 4, 9}) {
    DEMO_DrawProgress(position);
    EXPECT_EQ(GOLDEN_Check("scenes/progress_" + std::to_string(position), frame.Pixels().data(), 400, 300, 400), "");
    // The glow buffer is left empty for the next screen.
    const uint8_t* glow = SCROLL_Glow();
    EXPECT_TRUE(std::all_of(glow, glow + SCROLL_GlowSize(), [](uint8_t v) { return v == 0; }));
  }
  SCROLL_Close();
}
