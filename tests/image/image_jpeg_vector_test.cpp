// The JPEG decoder's vector code against its plain loops, byte for byte: the
// block step (dequantisation, fast inverse DCT, samples to bytes) on random
// and extreme blocks, the colour conversion on rows of every length with one
// and two pixels per chroma sample in both layouts, whole pictures from cjpeg
// over samplings, qualities and sizes, and the 32-bit load against the 24-bit
// load followed by the conversion it replaces (pixels and log lines).
#include "image/image.h"
#include "image/jpeg.h"
#include "image/jpeg_local.h"
#include "image/jpeg_colour.h"
#include "image/jpeg_idct.h"
#include "runtime/simd.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs `check` with AVX2 allowed and with SSE2 only.
template <class Check>
void OnBothVectorPaths(Check check) {
  for (bool avx2 : {true, false}) {
    SIMD_AllowAvx2(avx2);
    check(avx2);
  }
  SIMD_AllowAvx2(true);
}

}  // namespace

TEST(JpegVector, BlockStepMatchesThePlainLoops) {
  std::mt19937 random(41);
  float scales[64];
  JPEG_IdctFastScales(scales);
  OnBothVectorPaths([&](bool avx2) {
    for (int trial = 0; trial < 3000; ++trial) {
      alignas(32) int16_t block[64] = {};
      alignas(32) float dequantise[64];
      int quality = 1 + static_cast<int>(random() % 255);
      for (int i = 0; i < 64; ++i) dequantise[i] = static_cast<float>(1 + random() % quality) * scales[i];
      int count = 1 + trial % 64;
      for (int i = 0; i < count; ++i) {
        int range = trial % 7 == 0 ? 32768 : 1 + static_cast<int>(random() % 2048);
        block[random() % 64] = static_cast<int16_t>(static_cast<int>(random() % (2 * range)) - range);
      }
      if (trial % 11 == 0) block[0] = trial % 2 ? 32767 : -32768;
      uint8_t fast[8 * 13], plain[8 * 13];
      std::memset(fast, 0xAA, sizeof(fast));
      std::memset(plain, 0xAA, sizeof(plain));
      JPEG_IdctBlock(block, dequantise, fast, 13);
      JPEG_IdctBlockPlain(block, dequantise, plain, 13);
      ASSERT_EQ(std::memcmp(fast, plain, sizeof(fast)), 0) << "trial " << trial << " avx2 " << avx2;
    }
  });
}

TEST(JpegVector, ColourRowsMatchThePlainLoops) {
  std::mt19937 random(43);
  std::vector<int> widths;
  for (int w = 1; w <= 100; ++w) widths.push_back(w);
  widths.push_back(400);
  widths.push_back(1920);
  OnBothVectorPaths([&](bool avx2) {
    for (int width : widths)
      for (int step : {1, 2, 3})
        for (int bytes : {3, 4}) {
          std::vector<uint8_t> luma(width), cb(width + 32), cr(width + 32);
          for (int j = 0; j < width; ++j) luma[j] = static_cast<uint8_t>(j % 5 == 0 ? (j % 2) * 255 : random());
          for (size_t j = 0; j < cb.size(); ++j) {
            cb[j] = static_cast<uint8_t>(j % 7 == 0 ? 0 : j % 7 == 1 ? 255 : random());
            cr[j] = static_cast<uint8_t>(j % 5 == 0 ? 255 : j % 5 == 1 ? 0 : random());
          }
          std::vector<uint8_t> fast(static_cast<size_t>(width) * bytes + 40, 0xEE), plain(fast);
          JPEG_ColourRow(luma.data(), cb.data(), cr.data(), step, width, fast.data(), bytes);
          JPEG_ColourRowPlain(luma.data(), cb.data(), cr.data(), step, width, plain.data(), bytes);
          ASSERT_EQ(fast, plain) << "width " << width << " step " << step << " bytes " << bytes << " avx2 " << avx2;
          for (size_t i = static_cast<size_t>(width) * bytes; i < fast.size(); ++i) ASSERT_EQ(fast[i], 0xEE);
        }
  });
}

// Every sample value through the plain conversion: the rounded, clamped
// fixed-point formula.
TEST(JpegVector, PlainColourIsTheRoundedFormula) {
  for (int y = 0; y < 256; y += 5)
    for (int b = 0; b < 256; b += 3)
      for (int r = 0; r < 256; r += 7) {
        uint8_t luma = static_cast<uint8_t>(y), cb = static_cast<uint8_t>(b), cr = static_cast<uint8_t>(r), out[4];
        JPEG_ColourRowPlain(&luma, &cb, &cr, 1, 1, out, 4);
        auto level = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(std::floor(v)); };
        double cbc = b - 128, crc = r - 128;
        // Within one level of the exact formula rounded to nearest.
        EXPECT_NEAR(out[2], level(y + 1.402 * crc + 0.5), 1);
        EXPECT_NEAR(out[1], level(y - 0.34414 * cbc - 0.71414 * crc + 0.5), 1);
        EXPECT_NEAR(out[0], level(y + 1.772 * cbc + 0.5), 1);
        EXPECT_EQ(out[3], 0);
      }
}

namespace {

// Our decode of a file as bytes, with the vector code or the plain loops.
std::vector<uint8_t> Decoded(const std::string& path, bool plain) {
  JPEG_UsePlainLoops(plain);
  JPEG_Picture picture{};
  bool ok = JPEG_DecodeFile(path.c_str(), &picture);
  JPEG_UsePlainLoops(false);
  EXPECT_TRUE(ok) << path;
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(picture.pixels, picture.pixels + size_t(picture.width) * picture.height * 3);
  JPEG_FreePicture(&picture);
  return bytes;
}

// Log lines without their running numbers "(  n) - ".
std::vector<std::string> Unnumbered(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string line : lines) {
    size_t open = line.find('('), close = line.find(") - ");
    if (open != std::string::npos && close != std::string::npos && open < close) line.erase(open, close + 4 - open);
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST(JpegVector, WholePicturesMatchThePlainLoops) {
  TempDir dir;
  LogCapture log;
  const char* samplings[] = {"1x1", "2x1", "2x2", "4x1", "1x2", "4x2", "2x4"};
  const int sizes[][2] = {{1, 1}, {17, 9}, {33, 35}, {97, 61}, {400, 300}};
  int files = 0;
  for (const char* sampling : samplings)
    for (int quality : {30, 90, 100})
      for (const auto& size : sizes) {
        RgbPicture picture = MakePicture(PictureKind::Photo, size[0], size[1], static_cast<uint32_t>(quality + files));
        std::string arguments = "-quality " + std::to_string(quality) + " -sample " + sampling + ",1x1,1x1" +
                                (files % 3 == 0 ? " -restart 2" : "");
        ASSERT_TRUE(MakeJpeg(picture, arguments, "v.jpg")) << arguments;
        std::vector<uint8_t> plain = Decoded("v.jpg", true);
        OnBothVectorPaths([&](bool avx2) {
          EXPECT_EQ(Decoded("v.jpg", false), plain) << arguments << " " << size[0] << "x" << size[1] << " avx2 " << avx2;
        });
        ++files;
      }
  EXPECT_EQ(files, 105);
}

// IMAGE_Load at 32 bits decodes straight into words: the same pixels and the
// same log lines as the 24-bit load followed by the conversion and the
// release of the 24-bit image, as IMAGE_Load did them.
TEST(JpegVector, WordsLoadIsTheTwentyFourBitLoadConverted) {
  TempDir dir;
  for (const char* sampling : {"2x2", "1x1", "2x1"}) {
    ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Photo, 203, 117, 9), std::string("-quality 85 -sample ") + sampling + ",1x1,1x1",
                         "w.jpg"));
    LogCapture direct;
    TImage* words = IMAGE_Load("w.jpg", 32, false);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> directLines = Unnumbered(direct.lines());
    LogCapture steps;
    TImage* loaded = JPEG_Load("w.jpg");
    ASSERT_NE(loaded, nullptr);
    TImage* converted = IMAGE_NewRecord();
    ASSERT_TRUE(IMAGE_24To32(converted, loaded));
    IMAGE_Free(loaded);
    EXPECT_EQ(directLines, Unnumbered(steps.lines())) << sampling;
    EXPECT_GT(directLines.size(), 40u);
    EXPECT_EQ(words->bitsPerPixel, 32);
    EXPECT_EQ(words->bytesPerRow, 203 * 4);
    ASSERT_EQ(converted->width, words->width);
    ASSERT_EQ(converted->height, words->height);
    EXPECT_EQ(std::memcmp(converted->bits, words->bits, size_t(words->bytesPerRow) * words->height), 0) << sampling;
    IMAGE_Free(converted);
    IMAGE_Free(words);
  }
}
