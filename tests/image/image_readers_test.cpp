// TGA, BMP and GIF readers: the layouts as read, the GIF colour tables, the LZW
// decode with its code-size growth and full table, the refused features, and
// GIFs written by giflib.
#include "image/bmp.h"
#include "image/gif.h"
#include "image/tga.h"
#include "runtime/mem.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

namespace {

// Writes images with known pixels to a temporary directory, loads them back and compares the
// record's row bytes, depth and palette with what went in. Pixel indices come from a repeatable
// generator, file bytes from the fixture builders or from giflib, and the rows are copied out of
// the record as bytesPerRow times height. A successful load hands the test a record that it must
// release with IMAGE_Free. Refusals must give a null record and a particular log message, and for
// GIF also an unchanged count of memory blocks.
std::vector<uint8_t> Bits(const TImage* image) {
  return std::vector<uint8_t>(image->bits, image->bits + static_cast<size_t>(image->bytesPerRow) * image->height);
}

// The same arguments give the same indices, all below `colours`, so each fits the colour table it
// is written with. The seed matters only for noise.
std::vector<uint8_t> Indices(int count, int colours, uint32_t seed, bool noisy) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  uint32_t state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // Noise takes the upper half of the state because the low bits of such a generator repeat
    // quickly. The pattern holds runs of up to 7 equal pixels with an extra step every 50: index
    // 49 gives 7, index 50 gives 7 + 1 = 8.
    out[i] = static_cast<uint8_t>(noisy ? (state >> 16) % colours : (i / 7 + i / 50) % colours);
  }
  return out;
}

TEST(TgaReader, TwoByTwo24BitKeepsTheFileRowOrder) {
  TempDir dir;
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The 12 pixel bytes are followed by text, so the loader must stop at width x height x 3 and not
  // at the end of the file.
  WriteWholeFile("flare.tga", TgaBytes(2, 2, 24, rows) + "trailing bytes are ignored");
  LogCapture log;
  TImage* image = TGA_Load("flare.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bytesPerRow, 6);
  EXPECT_EQ(Bits(image), rows);
  EXPECT_TRUE(log.contains("[- Loading TGA image flare.tga -]"));
  EXPECT_TRUE(log.contains("Width: 2 Height: 2 Bpp: 24"));
  IMAGE_Free(image);
}

TEST(TgaReader, DepthsGiveWholeBytesPerPixel) {
  TempDir dir;
  for (int bpp : {8, 15, 16, 24, 32}) {
    // Adding one rounds 15 bits up to two bytes and leaves the other depths alone: 16 / 8 = 2 for
    // 15, 17 / 8 = 2 for 16, 25 / 8 = 3 for 24. The record must still report 15 as its depth.
    int bytes = (bpp + 1) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(3 * bytes * 2));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + bpp);
    WriteWholeFile("d.tga", TgaBytes(3, 2, bpp, rows));
    LogCapture log;
    TImage* image = TGA_Load("d.tga");
    ASSERT_NE(image, nullptr) << bpp;
    EXPECT_EQ(image->bitsPerPixel, bpp);
    EXPECT_EQ(image->bytesPerRow, 3 * bytes);
    EXPECT_EQ(Bits(image), rows);
    IMAGE_Free(image);
  }
}

TEST(BmpReader, ReadsRowsFromTheDataOffsetUnchanged) {
  TempDir dir;
  for (int bpp : {24, 32}) {
    // BMP rows are padded to a multiple of four bytes. Both widths give 12-byte rows (4 x 3 and 3
    // x 4), so there is no padding.
    int width = bpp == 24 ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(width * (bpp / 8) * 3));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 3 + 1);
    WriteWholeFile("b.bmp", BmpBytes(width, 3, bpp, rows));
    LogCapture log;
    TImage* image = BMP_Load("b.bmp");
    ASSERT_NE(image, nullptr) << bpp;
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->bitsPerPixel, bpp);
    EXPECT_EQ(image->palette, nullptr);
    EXPECT_EQ(Bits(image), rows);
    EXPECT_TRUE(log.contains("Width: " + std::to_string(width) + " Height: 3 Color: " + std::to_string(bpp)));
    IMAGE_Free(image);
  }
}

TEST(BmpReader, RefusesWhatItCannotReadRight) {
  TempDir dir;
  struct Case {
    std::string bytes;
    const char* message;
  };
  std::string compressed = BmpBytes(4, 1, 24, std::vector<uint8_t>(12, 1));
  // The compression field lies 16 bytes into the info header, which follows the 14-byte file
  // header.
  compressed[30] = 1;  // RLE8
  std::string negative = BmpBytes(4, 1, 24, std::vector<uint8_t>(12, 1));
  // The height is a little-endian 32-bit field at offset 14 + 8 = 22, so all four bytes must be
  // set to make it -1.
  negative[22] = negative[23] = negative[24] = negative[25] = '\xFF';  // height -1
  // Each entry breaks one thing. The bad signature has 62 bytes, more than the 54 of both headers,
  // so its length is not the reason. Three 24-bit pixels make 9-byte rows, which need padding. The
  // 4x4 picture needs 48 bytes and has 40, and the last entry ends inside the headers.
  const Case cases[] = {
      {"XM" + std::string(60, '\0'), "Not a valid BMP file b.bmp"},
      {BmpBytes(3, 2, 24, std::vector<uint8_t>(18, 1)), "BMP rows with padding are not supported in b.bmp"},
      {compressed, "Unsupported BMP layout in b.bmp"},
      {negative, "Image size 4x-1 out of range in BMP loading of b.bmp"},
      {BmpBytes(4, 4, 24, std::vector<uint8_t>(40, 1)), "Truncated BMP file b.bmp"},
      {"BM" + std::string(20, '\0'), "Truncated BMP file b.bmp"},
  };
  for (const Case& c : cases) {
    WriteWholeFile("b.bmp", c.bytes);
    // A fresh capture for each case keeps an earlier case's message from satisfying this check.
    LogCapture log;
    EXPECT_EQ(BMP_Load("b.bmp"), nullptr) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message << "\n" << log.text();
  }
}

TEST(GifReader, ColourTableSizesAndSixBitPalette) {
  TempDir dir;
  for (int bits : {0, 3, 7}) {
    GifOptions options;
    options.colourTableBits = bits;
    // GIF codes start at two bits even for a two-colour picture: table bits 0, 3 and 7 give code
    // sizes 2, 4 and 8 for 2, 16 and 256 entries.
    options.minCodeSize = bits + 1 < 2 ? 2 : bits + 1;
    int entries = 2 << bits;
    // The cast wraps below zero, so with 256 entries byte 256 is 255 again.
    for (int i = 0; i < entries * 3; ++i) options.palette.push_back(static_cast<uint8_t>(255 - i));
    std::vector<uint8_t> pixels = Indices(40 * 30, entries, 7, false);
    WriteWholeFile("g.gif", GifBytes(40, 30, pixels, options));
    LogCapture log;
    TImage* image = GIF_Load("g.gif");
    ASSERT_NE(image, nullptr) << bits;
    EXPECT_EQ(image->bitsPerPixel, 8);
    EXPECT_EQ(image->bytesPerRow, 40);
    EXPECT_EQ(Bits(image), pixels);
    // The reader keeps the top six bits of each component: 255 becomes 63, and 3 becomes 0.
    for (int i = 0; i < entries * 3; ++i) ASSERT_EQ(image->palette[i], static_cast<uint8_t>(255 - i) >> 2) << bits << " " << i;
    // A 256-entry table fills all 768 palette bytes, so it leaves no rest to look at.
    if (entries < 256) {
      EXPECT_EQ(image->palette[entries * 3], 0);  // the rest stays unset (cleared)
    }
    EXPECT_TRUE(log.contains("Width: 40 Height: 30 Color: 8"));
    IMAGE_Free(image);
  }
}

TEST(GifReader, EveryMinimumCodeSizeGrowsToTwelveBitsAndBack) {
  TempDir dir;
  for (int s = 2; s <= 8; ++s)
    for (bool noisy : {false, true}) {
      GifOptions options;
      options.minCodeSize = s;
      // One-byte sub-blocks make codes straddle block boundaries all the time. The other sizes use
      // 255, the longest block the format allows.
      options.subBlockSize = s == 3 ? 1 : 255;
      std::vector<uint8_t> pixels = Indices(300 * 200, 1 << s, 11 + s, noisy);
      WriteWholeFile("g.gif", GifBytes(300, 200, pixels, options));
      LogCapture log;
      TImage* image = GIF_Load("g.gif");
      ASSERT_NE(image, nullptr) << s;
      EXPECT_EQ(Bits(image), pixels) << "minimum code size " << s << (noisy ? " noise" : " pattern");
      IMAGE_Free(image);
    }
}

TEST(GifReader, MinimumCodeSize8GrowsFrom9To10BitsAtSlot512) {
  // No pair of pixels repeats, so every pixel is a literal code. Clear code
  // 256, end 257, first free 258: the decoder's slot reaches 512 after the
  // 255th code, so codes 1-255 are 9 bits wide and the rest (and the end code) 10.
  std::vector<uint8_t> pixels;
  // 7 is odd, so these 256 values are all different and each pair differs by 7 modulo 256. The
  // next run steps by 11, so its pairs are new. The joint is 249 followed by 0, and 249 had no
  // successor before.
  for (int i = 0; i < 256; ++i) pixels.push_back(static_cast<uint8_t>(i * 7 % 256));
  for (int i = 0; i < 44; ++i) pixels.push_back(static_cast<uint8_t>(i * 11 % 256));
  std::vector<uint8_t> stream = GifCodeStream(pixels, 8, true);
  // The clear code, 255 + 45 = 300 pixel codes and the end code make 9 + 2295 + 450 + 10 = 2764
  // bits, rounded up to 346 bytes. Checking the stream first pins down where the encoder widens
  // its codes before the decoder is tried on it.
  size_t bits = 9 + 255 * 9 + 45 * 10 + 10;
  EXPECT_EQ(stream.size(), (bits + 7) / 8);
  TempDir dir;
  WriteWholeFile("g.gif", GifWithStream(300, 1, 7, 8, stream));
  LogCapture log;
  TImage* image = GIF_Load("g.gif");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bits(image), pixels);
  IMAGE_Free(image);
}

TEST(GifReader, FullTableWithoutClearKeepsDecoding) {
  TempDir dir;
  GifOptions options;
  // With 8-bit pixels the free slots run from 258 to 4095, and 65536 noisy pixels use them up
  // early. From then on the decoder must stay at 12 bits and add no entries.
  options.clearWhenFull = false;
  std::vector<uint8_t> pixels = Indices(256 * 256, 256, 5, true);
  WriteWholeFile("g.gif", GifBytes(256, 256, pixels, options));
  LogCapture log;
  TImage* image = GIF_Load("g.gif");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bits(image), pixels);
  IMAGE_Free(image);
}

TEST(GifReader, AnyVersionDigitsAndOnePixel) {
  TempDir dir;
  std::string gif = GifBytes(1, 1, {3}, GifOptions{});
  // Only the three version characters after "GIF" change, so the load must not depend on them.
  gif.replace(3, 3, "12x");
  WriteWholeFile("g.gif", gif);
  LogCapture log;
  TImage* image = GIF_Load("g.gif");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bits[0], 3);
  IMAGE_Free(image);
}

TEST(GifReader, RefusedFilesAndFeatures) {
  TempDir dir;
  std::string base = GifBytes(4, 4, std::vector<uint8_t>(16, 1), GifOptions{});
  // 6 signature bytes and 7 of screen descriptor make 13, then 256 colours of 3 bytes. From the
  // separator, the width starts at +5, the flags are at +9 and the minimum code size at +10.
  size_t descriptor = 13 + 768;  // the image separator
  auto with = [&](size_t at, char value) {
    std::string s = base;
    s[at] = value;
    return s;
  };
  std::string extension = base;
  // The length is passed because the literal contains zero bytes: without it the string would end
  // after the first three.
  extension.insert(descriptor, "\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
  struct Case {
    std::string bytes;
    const char* message;
  };
  // Code sizes 1 and 10 lie on either side of the range 2 to 8 that the tests above decode. The
  // 300-byte file ends inside the colour table, which runs to byte 781. Flag 0x80 announces a
  // local table and 0x40 interlacing.
  const Case cases[] = {
      {with(descriptor + 10, 1), "Not a GIF file g.gif"},
      {with(descriptor + 10, 10), "Not a GIF file g.gif"},
      {"GIX89a" + base.substr(6), "Not a GIF file g.gif"},
      {"GIF8", "Reading header from GIF file g.gif"},
      {base.substr(0, 300), "Reading header from GIF file g.gif"},
      {extension, "GIF extension blocks before the image are not supported in g.gif"},
      {with(descriptor + 9, static_cast<char>(0x80)), "GIF local colour tables are not supported in g.gif"},
      {with(descriptor + 9, 0x40), "Interlaced GIF images are not supported in g.gif"},
      {with(descriptor + 5, 0), "Image size 0x4 out of range in GIF loading of g.gif"},
  };
  for (const Case& c : cases) {
    WriteWholeFile("g.gif", c.bytes);
    LogCapture log;
    // Counted just before the load, so a block that a refused load left behind would show as a
    // difference.
    int64_t blocks = MEM_GetStatistics().currentBlocks;
    EXPECT_EQ(GIF_Load("g.gif"), nullptr) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message << "\n" << log.text();
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks) << c.message;
  }
}

// Writes a GIF87a with giflib (no extension block) and returns the indices.
std::vector<uint8_t> WriteWithGiflib(const char* path, int width, int height, int colourBits) {
  int error = 0;
  // False lets giflib overwrite an existing file, which the caller needs because it writes the
  // same name for each depth.
  GifFileType* gif = EGifOpenFileName(path, false, &error);
  EXPECT_NE(gif, nullptr);
  std::vector<GifColorType> colours(static_cast<size_t>(1 << colourBits));
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = {static_cast<GifByteType>(i * 3), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 5)};
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, false);
  EGifPutScreenDesc(gif, width, height, colourBits, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<uint8_t> pixels = Indices(width * height, 1 << colourBits, 99, colourBits > 4);
  for (int y = 0; y < height; ++y) EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * width, width);
  // Closing writes the end of the file, so it has to come before the reader opens it. The screen
  // descriptor took its own copy of the map, which leaves ours to be freed separately.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return pixels;
}

TEST(GifReader, ReadsWhatGiflibWrites) {
  TempDir dir;
  for (int bits : {2, 4, 8}) {
    std::vector<uint8_t> pixels = WriteWithGiflib("lib.gif", 123, 77, bits);
    LogCapture log;
    TImage* image = GIF_Load("lib.gif");
    ASSERT_NE(image, nullptr) << bits;
    EXPECT_EQ(Bits(image), pixels) << bits;
    // Byte 3 is the red of colour 1, written as 3, so its six-bit value is 0.
    EXPECT_EQ(image->palette[3], (3 * 1) >> 2);
    IMAGE_Free(image);
  }
}

}  // namespace
