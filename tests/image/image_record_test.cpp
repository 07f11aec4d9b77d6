// IMAGE_Load dispatch, the 8/24 → 32 conversions, the vertical flip and the
// release of images.
#include "image/image.h"
#include "runtime/mem.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Loads small files through IMAGE_Load and also runs the conversions and the flip directly on
// records built in memory. Expected pixels are spelled out as bytes or as little-endian words,
// which are copied out with memcpy so that alignment does not matter. Records from the loader or
// from MakeImage go back through IMAGE_Free, while a destination on the stack has only its bits
// released with FreeMem. Log text shows which step ran or refused, and block counts show what a
// load leaves allocated.
uint32_t Word(const TImage* image, int i) {
  uint32_t w;
  std::memcpy(&w, image->bits + i * 4, 4);
  return w;
}

// Two rows of two pixels, numbered 1 to 12 so that a misplaced byte can be recognised by its
// value.
std::vector<uint8_t> Bgr2x2() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

// An image record of our own with GetMem bits, for the conversions.
TImage* MakeImage(int width, int height, int bpp, bool withPalette) {
  TImage* image = IMAGE_NewRecord();
  image->width = width;
  image->height = height;
  image->bitsPerPixel = bpp;
  image->bytesPerRow = width * ((bpp + 1) / 8);
  // The bits and the palette come from GetMem because the tests release the whole record with
  // IMAGE_Free.
  image->bits = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(image->bytesPerRow * height)));
  for (int i = 0; i < image->bytesPerRow * height; ++i) image->bits[i] = static_cast<uint8_t>(i * 7);
  if (withPalette) {
    image->palette = static_cast<uint8_t*>(GetMem(768));
    // Values stay below 64, the six-bit range that the conversion multiplies by four.
    for (int i = 0; i < 768; ++i) image->palette[i] = static_cast<uint8_t>(i % 64);
  }
  return image;
}

TEST(ImageRecord, Tga24LoadedAt32HasZeroFourthBytesAndFreesTheReadersBits) {
  TempDir dir;
  WriteWholeFile("pic.tga", TgaBytes(2, 2, 24, Bgr2x2()));
  LogCapture log;
  // The baseline is taken before the load, so the 24-bit record and its bits would be counted if
  // the conversion left them behind.
  int64_t blocksBefore = MEM_GetStatistics().currentBlocks;
  TImage* image = IMAGE_Load("pic.tga", 32, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bitsPerPixel, 32);
  EXPECT_EQ(image->bytesPerRow, 8);
  EXPECT_EQ(image->palette, nullptr);
  // Bytes 1, 2, 3 and an added 0 read as a little-endian word; the last pixel, 10, 11, 12, gives
  // 0x000C0B0A in the same way.
  EXPECT_EQ(Word(image, 0), 0x00030201u);
  EXPECT_EQ(Word(image, 3), 0x000C0B0Au);
  EXPECT_TRUE(log.contains("Converting image 24 to 32"));
  EXPECT_TRUE(log.contains("Freeing image"));
  // The record and its bits are all that is left.
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocksBefore + 2);
  IMAGE_Free(image);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocksBefore);
  EXPECT_TRUE(log.boxes().empty());
}

TEST(ImageRecord, ExtensionIsMatchedIgnoringCase) {
  TempDir dir;
  WriteWholeFile("PIC.TGA", TgaBytes(2, 2, 24, Bgr2x2()));
  WriteWholeFile("pic.Gif", GifBytes(2, 1, {0, 1}, GifOptions{}));
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Gradient, 9, 5), "-quality 90", "PHOTO.JPG"));
  LogCapture log;
  TImage* tga = IMAGE_Load("PIC.TGA", 24, false);
  TImage* gif = IMAGE_Load("pic.Gif", 8, false);
  TImage* jpg = IMAGE_Load("PHOTO.JPG", 32, false);
  ASSERT_NE(tga, nullptr);
  ASSERT_NE(gif, nullptr);
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(tga->bitsPerPixel, 24);
  EXPECT_EQ(gif->bitsPerPixel, 8);
  EXPECT_NE(gif->palette, nullptr);  // a GIF wanted at 8 bits keeps its palette
  EXPECT_EQ(jpg->bitsPerPixel, 32);
  EXPECT_EQ(jpg->width, 9);
  EXPECT_TRUE(log.contains("[- Loading JPG File PHOTO.JPG -]"));
  // The TGA and the GIF were asked for at their own depths, so this line can only come from the
  // JPEG load.
  EXPECT_TRUE(log.contains("Converting image 24 to 32"));
  IMAGE_Free(tga);
  IMAGE_Free(gif);
  IMAGE_Free(jpg);
}

TEST(ImageRecord, NullNameMissingAndUnknownExtensions) {
  LogCapture log;
  EXPECT_EQ(IMAGE_Load(nullptr, 32, false), nullptr);
  EXPECT_TRUE(log.contains("Loading a NULL filename image?"));
  log.clear();
  EXPECT_EQ(IMAGE_Load("noextension", 32, false), nullptr);
  EXPECT_TRUE(log.contains("Bad extension returned from MISC_GetFileExtension in IMAGE_Load"));
  // Clearing between the calls ties each message to the call just made.
  log.clear();
  EXPECT_EQ(IMAGE_Load("picture.png", 32, false), nullptr);
  EXPECT_TRUE(log.boxes().empty());
}

TEST(ImageRecord, MismatchedDepthWithoutConversionIsRefused) {
  TempDir dir;
  WriteWholeFile("pic.tga", TgaBytes(2, 2, 24, Bgr2x2()));
  WriteWholeFile("grey.tga", TgaBytes(2, 2, 8, {1, 2, 3, 4}));
  LogCapture log;
  // The file itself is readable: the refusal comes from the wanted depth, since 24 to 8 bits has
  // no conversion.
  EXPECT_EQ(IMAGE_Load("pic.tga", 8, false), nullptr);
  EXPECT_TRUE(log.contains("can't convert an image of 24 bpp to 8 bpp"));
  log.clear();
  // An 8-bit picture without a palette cannot become 32 bits.
  EXPECT_EQ(IMAGE_Load("grey.tga", 32, false), nullptr);
  EXPECT_TRUE(log.contains("IMAGE_8To32 source has no Paleta"));
}

TEST(ImageRecord, FlipWhenAskedAtLoad) {
  TempDir dir;
  WriteWholeFile("pic.tga", TgaBytes(2, 2, 24, Bgr2x2()));
  LogCapture log;
  TImage* image = IMAGE_Load("pic.tga", 24, true);
  ASSERT_NE(image, nullptr);
  // The two 6-byte rows change places, while the bytes inside each row keep their order.
  std::vector<uint8_t> flipped = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::vector<uint8_t>(image->bits, image->bits + 12), flipped);
  IMAGE_Free(image);
}

TEST(ImageRecord, PaletteEntriesAreMultipliedByFour) {
  TImage* source = MakeImage(3, 1, 8, true);
  // Index 5 takes a palette entry with three different values, and 255 takes the last one, at
  // bytes 765 to 767.
  source->bits[0] = 5;
  source->bits[1] = 0;
  source->bits[2] = 255;
  source->palette[5 * 3 + 0] = 63;
  source->palette[5 * 3 + 1] = 0;
  source->palette[5 * 3 + 2] = 32;
  std::memset(source->palette + 255 * 3, 63, 3);
  TImage destination{};
  LogCapture log;
  ASSERT_TRUE(IMAGE_8To32(&destination, source));
  EXPECT_TRUE(log.contains("Converting image 8 to 32"));
  EXPECT_EQ(destination.bytesPerRow, 12);
  uint8_t* p = destination.bits;
  // The entry 63, 0, 32 becomes 252, 0, 128 and is stored in reverse order with a zero fourth
  // byte. The last entry, 63 three times, gives 0xFC in each colour byte.
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{128, 0, 252, 0}));
  EXPECT_EQ(Word(&destination, 2), 0x00FCFCFCu);
  // The record lives on the stack, so only the bits that the conversion allocated are freed here.
  FreeMem(destination.bits);
  IMAGE_Free(source);
}

TEST(ImageRecord, PaletteValuesAbove63StayInTheirOwnByte) {
  TImage* source = MakeImage(1, 1, 8, true);
  source->bits[0] = 0;
  source->palette[0] = 0;
  source->palette[1] = 255;  // × 4 = 1020: only its low byte may land in green
  source->palette[2] = 0;
  TImage destination{};
  LogCapture log;
  ASSERT_TRUE(IMAGE_8To32(&destination, source));
  // 1020 is 0x3FC. If the product were shifted into the word uncut, its upper bits would reach the
  // third byte and give 0x0003FC00.
  EXPECT_EQ(Word(&destination, 0), 0x0000FC00u);
  FreeMem(destination.bits);
  IMAGE_Free(source);
}

TEST(ImageRecord, ConversionsRefuseBadArguments) {
  struct Case {
    bool eightBit;
    TImage* destination;
    TImage* source;
    const char* message;
  };
  TImage dst{};
  TImage* rgb = MakeImage(2, 2, 24, false);
  TImage* indexed = MakeImage(2, 2, 8, true);
  // The copies share their pointers with the originals, and only the copy's bits are cleared. They
  // are never released themselves, so the shared palette is freed once, with its owner.
  TImage noBits = *rgb;
  noBits.bits = nullptr;
  TImage noBits8 = *indexed;
  noBits8.bits = nullptr;
  // Each entry has a single fault, so its message shows which check refused it: the records
  // without bits have the right depth, and those with the wrong depth have bits.
  const Case cases[] = {
      {false, nullptr, rgb, "IMAGE_24To32 NULL destination"},
      {false, &dst, nullptr, "IMAGE_24To32 NULL source"},
      {false, &dst, &noBits, "IMAGE_24To32 NULL source bits"},
      {false, &dst, indexed, "IMAGE_24To32 source is not 24bpp"},
      {true, nullptr, indexed, "IMAGE_8To32 NULL destination"},
      {true, &dst, nullptr, "IMAGE_8To32 NULL source"},
      {true, &dst, &noBits8, "IMAGE_8To32 NULL source bits"},
      {true, &dst, rgb, "IMAGE_8To32 source is not 8bpp"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    bool ok = c.eightBit ? IMAGE_8To32(c.destination, c.source) : IMAGE_24To32(c.destination, c.source);
    EXPECT_FALSE(ok) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
    // A refusal must raise exactly one message box, and the capture is new for each case so that
    // the count starts from zero.
    EXPECT_EQ(log.boxes().size(), 1u) << c.message;
  }
  IMAGE_Free(rgb);
  IMAGE_Free(indexed);
}

TEST(ImageRecord, FlipOfOneAndThreeRows) {
  TImage* one = MakeImage(4, 1, 24, false);
  // One row has nothing to change places with, so the flip must succeed and leave all 12 bytes as
  // they were.
  std::vector<uint8_t> before(one->bits, one->bits + 12);
  LogCapture log;
  ASSERT_TRUE(IMAGE_FlipV(one));
  EXPECT_TRUE(log.contains("Flipping image vertical"));
  EXPECT_EQ(std::vector<uint8_t>(one->bits, one->bits + 12), before);
  TImage* three = MakeImage(2, 3, 32, false);
  std::vector<uint8_t> rows(three->bits, three->bits + 24);
  ASSERT_TRUE(IMAGE_FlipV(three));
  // Rows are 2 x 4 = 8 bytes. The expected picture is bytes 16 to 23, then 8 to 15, then 0 to 7:
  // the outer rows swap and the middle one stays.
  std::vector<uint8_t> expected(rows.begin() + 16, rows.end());
  expected.insert(expected.end(), rows.begin() + 8, rows.begin() + 16);
  expected.insert(expected.end(), rows.begin(), rows.begin() + 8);
  EXPECT_EQ(std::vector<uint8_t>(three->bits, three->bits + 24), expected);
  IMAGE_Free(one);
  IMAGE_Free(three);
}

TEST(ImageRecord, FlipRefusesNullImageAndBits) {
  LogCapture log;
  EXPECT_FALSE(IMAGE_FlipV(nullptr));
  // Checked before the second call, because the longer message about the bits contains this text
  // and would satisfy it too.
  EXPECT_TRUE(log.contains("IMAGE_FlipV NULL source"));
  // A zeroed record is a valid pointer with null bits, which takes the call past the first check
  // to the second.
  TImage empty{};
  EXPECT_FALSE(IMAGE_FlipV(&empty));
  EXPECT_TRUE(log.contains("IMAGE_FlipV NULL source bits"));
}

}  // namespace
