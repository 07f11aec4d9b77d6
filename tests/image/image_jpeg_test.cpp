// JPEG decoder: pictures made by cjpeg at test time compared with djpeg's float
// decoder, the reference paths against the fast ones, the inverse DCTs against
// each other, and the refusals with their diagnostic lines.
#include "image/image.h"
#include "image/jpeg.h"
#include "image/jpeg_local.h"
#include "runtime/log.h"
#include "image/jpeg_idct.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/jpeg_builder.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Our decode of a file as an RGB picture (the decoder delivers blue, green, red).
bool OurDecode(const std::string& path, RgbPicture* picture) {
  JPEG_Picture decoded{};
  if (!JPEG_DecodeFile(path.c_str(), &decoded)) return false;
  picture->width = decoded.width;
  picture->height = decoded.height;
  picture->rgb.resize(static_cast<size_t>(decoded.width) * decoded.height * 3);
  // Steps by whole pixels and swaps the outer two channels. The decoded rows are read as one run
  // of width × height × 3 bytes, without padding between them.
  for (size_t i = 0; i < picture->rgb.size(); i += 3) {
    picture->rgb[i] = decoded.pixels[i + 2];
    picture->rgb[i + 1] = decoded.pixels[i + 1];
    picture->rgb[i + 2] = decoded.pixels[i];
  }
  JPEG_FreePicture(&decoded);
  return true;
}

// Running figures over several CheckAgainstDjpeg calls; worstMean is the largest mean of a single
// picture, not an average over the files.
struct Totals {
  int maximum = 0;
  double worstMean = 0;
  int files = 0;
};

// cjpeg → our decoder and djpeg → the difference, checked against the bounds.
PictureDifference CheckAgainstDjpeg(const RgbPicture& source, const std::string& arguments, Totals* totals) {
  // Each call overwrites the same file, so callers set up a TempDir first and check one picture at
  // a time.
  const std::string path = "t.jpg";
  EXPECT_TRUE(MakeJpeg(source, arguments, path)) << arguments;
  RgbPicture ours, reference;
  LogCapture log;
  // EXPECT is used because gtest's ASSERT macros cannot leave a function that returns a value.
  // After a failed decode `ours` is still empty, so Compare returns 256 and both bounds below fail
  // as well.
  EXPECT_TRUE(OurDecode(path, &ours)) << arguments << "\n" << log.text();
  EXPECT_TRUE(ReferenceDecode(path, &reference)) << arguments;
  PictureDifference d = Compare(ours, reference);
  EXPECT_LE(d.maximum, 2) << arguments << " " << source.width << "x" << source.height;
  EXPECT_LE(d.mean, 0.5) << arguments << " " << source.width << "x" << source.height;
  totals->maximum = std::max(totals->maximum, d.maximum);
  totals->worstMean = std::max(totals->worstMean, d.mean);
  ++totals->files;
  return d;
}

// Luma factors, horizontal by vertical. The tests append ",1x1,1x1" for the chroma components, so
// 2x1 halves the chroma horizontally and 1x2 vertically.
const char* const kSamplings[] = {"1x1", "2x1", "2x2", "4x1", "1x2"};

TEST(JpegReference, MatchesDjpegOverQualitiesSamplingsAndSizes) {
  TempDir dir;
  Totals totals;
  const PictureKind kinds[] = {PictureKind::Gradient, PictureKind::Noise, PictureKind::Photo};
  // None of these is a multiple of 8, so the last blocks are partly padding that must be cropped:
  // 17 is two blocks plus one pixel, and 1 × 1 uses a single pixel of its block.
  const int sizes[][2] = {{17, 9}, {1, 1}, {97, 61}};
  // Five samplings, four qualities, three kinds and three sizes make 180 files.
  for (const char* sampling : kSamplings)
    for (int quality : {50, 75, 90, 100})
      for (PictureKind kind : kinds)
        for (const auto& size : sizes) {
          // The quality doubles as the seed, so each quality gets its own noise; gradients ignore
          // it.
          RgbPicture picture = MakePicture(kind, size[0], size[1], static_cast<uint32_t>(quality));
          std::string args = "-quality " + std::to_string(quality) + " -sample " + sampling + ",1x1,1x1";
          CheckAgainstDjpeg(picture, args, &totals);
        }
  std::printf("cjpeg pictures: %d files, max difference %d, worst mean %.4f\n", totals.files, totals.maximum,
              totals.worstMean);
}

TEST(JpegReference, MatchesDjpegWithRestartIntervals) {
  TempDir dir;
  Totals totals;
  RgbPicture picture = MakePicture(PictureKind::Photo, 131, 77);
  // A plain number counts MCU rows for cjpeg, the suffix B counts MCUs. With 1x1 luma the picture
  // is 17 MCUs wide, so 3B puts markers in the middle of rows, while 1 puts them only at row ends.
  for (const char* sampling : kSamplings)
    for (const char* restart : {"-restart 1", "-restart 3B", "-restart 1B"})
      CheckAgainstDjpeg(picture, std::string("-quality 85 -sample ") + sampling + ",1x1,1x1 " + restart, &totals);
  std::printf("restart intervals: %d files, max difference %d, worst mean %.4f\n", totals.files, totals.maximum,
              totals.worstMean);
}

TEST(JpegReference, MatchesDjpegOnALargePhotoLikePicture) {
  TempDir dir;
  Totals totals;
  RgbPicture picture = MakePicture(PictureKind::Photo, 1920, 1080, 3);
  // With 2x2 an MCU is 16 × 16, so 1080 rows need 67.5 MCU rows and the last one is half used;
  // with 1x1 they are exactly 135 block rows.
  for (const char* sampling : {"2x2", "1x1"}) {
    PictureDifference d = CheckAgainstDjpeg(picture, std::string("-quality 90 -sample ") + sampling + ",1x1,1x1", &totals);
    std::printf("1920x1080 %s: max difference %d, mean %.4f\n", sampling, d.maximum, d.mean);
  }
}

// 2x2 luma makes MCUs of 16 × 16 pixels: 17 rounds up to two across and 9 to one down.
TEST(JpegReference, SeventeenByNineWith2x2LumaHasTwoByOneMcus) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Gradient, 17, 9), "-sample 2x2,1x1,1x1", "s.jpg"));
  LogCapture log;
  TImage* image = IMAGE_Load("s.jpg", 24, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 17);
  EXPECT_EQ(image->height, 9);
  // 17 pixels of three bytes; rows are not padded to a multiple of four.
  EXPECT_EQ(image->bytesPerRow, 51);
  EXPECT_TRUE(log.contains("MCU: H 2, V: 1, total: 2\n"));
  EXPECT_TRUE(log.contains("Image dimensions: 17x9\n"));
  EXPECT_TRUE(log.contains("Y  - id: 1, H: 2, V: 2, qt: 0\n"));
  EXPECT_TRUE(log.contains("Width: 17 Height: 9 Color: 24"));
  IMAGE_Free(image);
}

TEST(JpegPaths, ReferencePathsGiveTheSamePictures) {
  TempDir dir;
  for (const char* sampling : kSamplings) {
    ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Photo, 203, 117), std::string("-quality 80 -restart 2B -sample ") +
                                                                          sampling + ",1x1,1x1",
                         "p.jpg"));
    RgbPicture fast, reference;
    LogCapture log;
    ASSERT_TRUE(OurDecode("p.jpg", &fast));
    // The switch outlasts the decode call. It is turned off again before the result is asserted,
    // because a failed ASSERT leaves the test at once and later tests would run on the reference
    // paths.
    JPEG_UseReferencePaths(true);
    bool decoded = OurDecode("p.jpg", &reference);
    JPEG_UseReferencePaths(false);
    ASSERT_TRUE(decoded);
    // The Huffman decoders agree exactly; the two transforms may round a
    // sample differently where it lies within a hair of a half.
    PictureDifference d = Compare(fast, reference);
    EXPECT_LE(d.maximum, 2) << sampling;
    // 203 × 117 × 3 is 71253 samples, so at most 712 of them may be off by one.
    EXPECT_LT(d.mean, 0.01) << sampling;
  }
}

TEST(JpegIdct, FastTransformMatchesTheReference) {
  std::mt19937 random(7);
  float scales[64];
  // The fast transform wants each coefficient multiplied by its scale beforehand and stored in its
  // own order; the scales are indexed in the order of the reference.
  JPEG_IdctFastScales(scales);
  float worst = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    float coefficients[64] = {}, scaled[64], a[64], b[64];
    // Runs from 1 to 64, so sparse and dense blocks both occur. Positions may repeat, which leaves
    // fewer coefficients than `count`.
    int count = 1 + trial % 64;
    std::uniform_int_distribution<int> position(0, 63), value(-1024, 1023);
    // An integer division, so later coefficients are smaller whole numbers: the 64th lies between
    // -16 and 15.
    for (int i = 0; i < count; ++i) coefficients[position(random)] = static_cast<float>(value(random) / (1 + i));
    for (int i = 0; i < 64; ++i) scaled[JPEG_IdctFastIndex(i)] = coefficients[i] * scales[i];
    // The shift from signed to unsigned samples is added once to the DC term, which reaches all 64
    // outputs. JPEG_IdctReference gets the plain coefficients, so its output must already include
    // the shift.
    scaled[0] += 128.0f;
    JPEG_IdctReference(coefficients, a);
    JPEG_IdctFast(scaled, b);
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  }
  // Measured on the float samples before rounding, so the bytes can differ only where a sample
  // lies very near a half.
  EXPECT_LT(worst, 0.01f);
}

TEST(JpegIdct, BlockStoreMatchesThePlainSampleConversion) {
  std::mt19937 random(3);
  // Reaches well beyond 0 to 255 on both sides, so clamping is exercised along with rounding.
  std::uniform_real_distribution<float> value(-300.0f, 600.0f);
  for (int trial = 0; trial < 200; ++trial) {
    float samples[64];
    for (int i = 0; i < 64; ++i) samples[i] = value(random);
    // Halves round to even, the ends clamp.
    samples[0] = 0.5f, samples[1] = 1.5f, samples[2] = 254.5f, samples[3] = 255.5f, samples[4] = -0.5f;
    // Values far outside the byte range must still clamp to 255 and 0, and the last one, just
    // under a half, must round down to 127.
    samples[5] = 1e7f, samples[6] = -1e7f, samples[7] = 127.49999f;
    // The stride of 11 leaves three bytes after each row of eight; they keep the fill value 0xAA
    // only if JPEG_StoreSamples writes no more than its block.
    uint8_t out[8 * 11];
    std::memset(out, 0xAA, sizeof(out));
    JPEG_StoreSamples(samples, out, 11);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 11; ++x)
        ASSERT_EQ(out[y * 11 + x], x < 8 ? JPEG_SampleByte(samples[y * 8 + x]) : 0xAA) << y << " " << x;
  }
  // The loop above only compares the two conversions with each other; these fixed results pin down
  // the rounding and clamping themselves.
  EXPECT_EQ(JPEG_SampleByte(0.5f), 0);
  EXPECT_EQ(JPEG_SampleByte(1.5f), 2);
  EXPECT_EQ(JPEG_SampleByte(254.5f), 254);
  EXPECT_EQ(JPEG_SampleByte(300.0f), 255);
  EXPECT_EQ(JPEG_SampleByte(-3.0f), 0);
}

// A level of 8 times a quantiser of 8 is a DC coefficient of 64. The transform spreads it as 64 /
// 8 = 8 over each sample, and the shift of 128 gives 136.
TEST(JpegIdct, DcOnlyBlockOfEightWithQuantisationEightGives136) {
  float coefficients[64] = {64.0f}, scales[64], scaled[64], a[64], b[64];
  JPEG_IdctFastScales(scales);
  for (int i = 0; i < 64; ++i) scaled[JPEG_IdctFastIndex(i)] = coefficients[i] * scales[i];
  scaled[0] += 128.0f;
  JPEG_IdctReference(coefficients, a);
  JPEG_IdctFast(scaled, b);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(JPEG_SampleByte(a[i]), 136);
    EXPECT_EQ(JPEG_SampleByte(b[i]), 136);
  }
}

TEST(JpegDecode, HandMadeDcOnlyPictureIsGrey136OnBothPaths) {
  std::string file = DcOnlyJpeg(3, 0);
  for (bool reference : {false, true}) {
    JPEG_UseReferencePaths(reference);
    JPEG_Picture picture{};
    LogCapture log;
    bool ok = JPEG_Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &picture);
    // Reset before the ASSERT, so a failure does not leave the reference paths on for the next
    // test.
    JPEG_UseReferencePaths(false);
    ASSERT_TRUE(ok) << log.text();
    ASSERT_EQ(picture.width, 24);
    // 24 × 8 pixels of three equal bytes: with no colour difference, blue, green and red all take
    // the luma value.
    for (int i = 0; i < 24 * 8 * 3; ++i) ASSERT_EQ(picture.pixels[i], 136) << i;
    JPEG_FreePicture(&picture);
  }
}

TEST(JpegDecode, DataLeftAfterTheLastBlockIsRefusedAtTheMarkerOnBothPaths) {
  // The decoders read ahead; bytes they took but did not use go back, so the
  // marker after the scan is looked for where a byte-by-byte reader would.
  std::string file = DcOnlyJpeg(3, 0);
  // In the first case the byte after the scan is 0x12 where a marker must start. In the second, FF
  // 00 reads as marker 0x00 and its length is 34 followed by the FF of the end marker: 0x34FF is
  // 13567. That string is given its length because it holds a zero byte.
  const std::pair<std::string, const char*> cases[] = {
      {"\x12\x34\x56\x78\x9A\xBC\xDE", "Error - expected byte 0xFF, found 0x12\n"},
      {std::string("\xFF\x00\x34", 3), "Found unrecognised marker (0x00) of length 13567. Skipping\n"},
  };
  for (const auto& [extra, line] : cases) {
    // Takes off the two-byte end marker, inserts the extra bytes and puts the marker back.
    std::string bent = file.substr(0, file.size() - 2) + extra + "\xFF\xD9";
    std::string logs[2];
    for (bool reference : {false, true}) {
      JPEG_UseReferencePaths(reference);
      JPEG_Picture picture{};
      // A refused file can leave the log indented; without this the second run would start at
      // another margin and the two texts could not be equal.
      LOG_Init(false, nullptr);
      LogCapture log;
      EXPECT_FALSE(JPEG_Decode(reinterpret_cast<const uint8_t*>(bent.data()), bent.size(), &picture));
      JPEG_UseReferencePaths(false);
      EXPECT_TRUE(log.contains(line)) << log.text();
      EXPECT_FALSE(log.contains("Error - decode scan failed\n")) << "the scan itself was whole";
      // false and true serve as indices 0 and 1: the fast path's log, then the reference path's.
      logs[reference] = log.text();
    }
    // The whole logs must agree, so both paths have to stop at the same byte and report it alike.
    EXPECT_EQ(logs[0], logs[1]);
  }
}

TEST(JpegDecode, RestartMarkersInOrderDecodeAndSkippedOnesAreRefused) {
  struct Case {
    int mcus, interval;
    // Restart numbers to write in place of the regular sequence; empty keeps the regular one.
    std::vector<int> numbers;
    const char* line;  // null: decodes
  };
  // Markers stand between intervals, so 12 MCUs at 4 have two, RST0 and RST1, and 20 MCUs at 1
  // have 19, which passes RST7 twice. In the third case the second marker is wrong, in the fourth
  // the first.
  const Case cases[] = {
      {12, 4, {}, nullptr},
      {20, 1, {}, nullptr},  // RST0..7 and round again
      {12, 4, {0, 2}, "Error - expected restart marker RST1, found RST2\n"},
      {12, 4, {1}, "Error - expected restart marker RST0, found RST1\n"},
  };
  for (const Case& c : cases) {
    std::string file = DcOnlyJpeg(c.mcus, c.interval, c.numbers);
    JPEG_Picture picture{};
    LogCapture log;
    bool ok = JPEG_Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &picture);
    EXPECT_EQ(ok, c.line == nullptr) << log.text();
    if (c.line) {
      EXPECT_TRUE(log.contains(c.line)) << log.text();
      EXPECT_TRUE(log.contains("Error decoding file\n"));
    } else {
      // The text's own line end is not doubled: the log has no empty lines.
      EXPECT_TRUE(log.contains("Found restart interval marker, set to " + std::to_string(c.interval) + "\n"));
      EXPECT_FALSE(log.contains("\n\n")) << log.text();
      // The picture is one row of 8 × 8 MCUs, so 12 of them hold 12 × 64 × 3 = 2304 bytes.
      for (int i = 0; i < c.mcus * 64 * 3; ++i) ASSERT_EQ(picture.pixels[i], 136) << i;
    }
    EXPECT_TRUE(log.boxes().empty());
    JPEG_FreePicture(&picture);
  }
}

// Refusals of files cjpeg makes or that differ from a good one in one place.
TEST(JpegDecode, RefusedFilesGiveTheirLines) {
  TempDir dir;
  RgbPicture picture = MakePicture(PictureKind::Photo, 40, 24);
  ASSERT_TRUE(MakeJpeg(picture, "-progressive", "progressive.jpg"));
  ASSERT_TRUE(MakeJpeg(picture, "-grayscale", "grey.jpg"));
  ASSERT_TRUE(MakeJpeg(picture, "-arithmetic", "arithmetic.jpg"));
  ASSERT_TRUE(MakeJpeg(picture, "-quality 80", "good.jpg"));
  std::string good = ReadWholeFile("good.jpg");
  std::string app1 = good;
  // Bytes 0 and 1 are the SOI marker and 2 and 3 the APP0 marker, so this turns FF E0 into FF E1.
  app1[3] = '\xE1';
  std::string notJfif = good;
  // The identifier "JFIF" follows the APP0 marker and its two length bytes, so index 6 is the J.
  notJfif[6] = 'X';
  std::string precision = good;
  size_t sof = precision.find("\xFF\xC0");
  // The precision byte comes after the two marker bytes and the two length bytes of the frame
  // header.
  precision[sof + 4] = 12;
  std::string noSoi = good;
  // Turns the opening FF D8 into FF D9, an end marker where the start is due.
  noSoi[1] = '\xD9';
  WriteWholeFile("app1.jpg", app1);
  WriteWholeFile("notjfif.jpg", notJfif);
  WriteWholeFile("precision.jpg", precision);
  WriteWholeFile("nosoi.jpg", noSoi);
  // The reader meets "h", 0x68, where the first 0xFF should be.
  WriteWholeFile("text.jpg", "hello");
  const std::pair<const char*, const char*> cases[] = {
      {"progressive.jpg", "Error - this programme can not decode a frame of type 0xC2\n"},
      {"arithmetic.jpg", "Error - this programme can not decode a frame of type 0xC9\n"},
      {"grey.jpg", "Error - 3 components allowed only, found 1\n"},
      {"app1.jpg", "Error - expecting APP0 marker, instead found 0xE1\n"},
      {"notjfif.jpg", "Error - first APP0 marker is invalid\n"},
      {"precision.jpg", "Error - 8 bit precision allowed only, found 12\n"},
      {"nosoi.jpg", "Error - expecting SOI marker, instead found 0xD9\n"},
      {"text.jpg", "Error - expected byte 0xFF, found 0x68\n"},
  };
  for (const auto& [name, line] : cases) {
    LogCapture log;
    EXPECT_EQ(IMAGE_Load(name, 32, false), nullptr) << name;
    EXPECT_TRUE(log.contains(line)) << name << "\n" << log.text();
    EXPECT_TRUE(log.contains("Error decoding file\n")) << name;
    EXPECT_TRUE(log.boxes().empty()) << name;  // decoder diagnostics are plain lines
  }
  LogCapture log;
  // Here the refusal comes with the loader's own message, not with a decoder line as in the table
  // above.
  EXPECT_EQ(IMAGE_Load("missing.jpg", 32, false), nullptr);
  EXPECT_TRUE(log.contains("Can't load missing.jpg"));
  EXPECT_EQ(JPEG_Load(nullptr), nullptr);
  EXPECT_TRUE(log.contains("Openng a JPG with NULL filename"));
}

TEST(JpegDecode, TheLogTellsTheSegmentsOfAGoodFile) {
  TempDir dir;
  // cjpeg samples chroma 2x2 by default, so MCUs are 16 × 16: 1000 / 16 rounds up to 63 and 40 /
  // 16 to 3, together 189.
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Gradient, 1000, 40), "-restart 2", "g.jpg"));
  LogCapture log;
  TImage* image = IMAGE_Load("g.jpg", 32, false);
  ASSERT_NE(image, nullptr);
  // Only the presence of each line is checked, not the order. The lengths follow from three
  // components: 8 + 3 × 3 = 17 for the frame and 6 + 2 × 3 = 12 for the scan.
  for (const char* line : {"Found APP0 marker of length 16\n", "Verified JFIF format\n", "JFIF version: 1.01\n",
                           "Found quantisation table 0\n", "Found DC Huffman table 0\n", "Found AC Huffman table 1\n",
                           "Found start of baseline DCT frame of length 17\n", "Found start of scan of length 12\n",
                           "Y  - DC: 0 AC: 0 \n", "Cb - DC: 1 AC: 1 \n", "MCU: H 63, V: 3, total: 189\n"})
    EXPECT_TRUE(log.contains(line)) << line << log.text();
  int dots = 0;
  for (const std::string& l : log.lines()) dots += l.find(") - .\n") != std::string::npos;
  // 189 / 40 is 4 in integers, so the dots fall at MCU 0, 4, 8 and so on to 188, which makes 48;
  // the + 1 counts MCU 0.
  EXPECT_EQ(dots, 189 / 4 + 1);  // MCU numbers that are multiples of 189 / 40
  IMAGE_Free(image);
}

}  // namespace
