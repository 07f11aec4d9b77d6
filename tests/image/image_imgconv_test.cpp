// imgconv end to end: converts our fixtures to PPM and PNG (read back with
// libpng), prints the log's diagnostics and fails for bad input, and times loads.
#include "tests/image/image_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

namespace {

// Runs imgconv with the arguments, standard output and error together.
ProgramRun Imgconv(const std::string& arguments) { return RunProgram("imgconv", arguments + " 2>&1"); }

// The fixture: a 5 × 3 24-bit TGA (rows bottom first as the engine keeps them)
// and the RGB picture imgconv must write (rows in the same order).
RgbPicture WriteTga(const char* name) {
  RgbPicture expected;
  expected.width = 5;
  expected.height = 3;
  std::vector<uint8_t> bgr;
  for (int i = 0; i < 15; ++i) {
    uint8_t r = static_cast<uint8_t>(i * 17), g = static_cast<uint8_t>(255 - i * 9), b = static_cast<uint8_t>(i * i);
    expected.rgb.insert(expected.rgb.end(), {r, g, b});
    bgr.insert(bgr.end(), {b, g, r});
  }
  WriteWholeFile(name, TgaBytes(5, 3, 24, bgr));
  return expected;
}

TEST(Imgconv, WritesPpmAndPng) {
  TempDir dir;
  RgbPicture expected = WriteTga("in.tga");
  ProgramRun ppm = Imgconv("in.tga out.ppm");
  ASSERT_EQ(ppm.exitCode, 0) << ppm.stdOut;
  RgbPicture written;
  ASSERT_TRUE(ReadPpm(ReadWholeFile("out.ppm"), &written));
  EXPECT_EQ(written.rgb, expected.rgb);

  ProgramRun png = Imgconv("in.tga out.png");
  ASSERT_EQ(png.exitCode, 0) << png.stdOut;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "out.png"));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 3u);
  EXPECT_EQ(pixels, expected.rgb);
}

TEST(Imgconv, JpegThroughImgconvMatchesDjpeg) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Photo, 65, 33), "-quality 85", "p.jpg"));
  ProgramRun run = Imgconv("p.jpg p.ppm");
  ASSERT_EQ(run.exitCode, 0) << run.stdOut;
  RgbPicture ours, reference;
  ASSERT_TRUE(ReadPpm(ReadWholeFile("p.ppm"), &ours));
  ASSERT_TRUE(ReferenceDecode("p.jpg", &reference));
  PictureDifference d = Compare(ours, reference);
  EXPECT_LE(d.maximum, 2);
  EXPECT_LE(d.mean, 0.5);
}

TEST(Imgconv, FailuresPrintTheLogAndExitNonZero) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Gradient, 16, 16), "-progressive", "prog.jpg"));
  ProgramRun bad = Imgconv("prog.jpg out.ppm");
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.stdOut.find("Error - this programme can not decode a frame of type 0xC2"), std::string::npos) << bad.stdOut;
  EXPECT_NE(bad.stdOut.find("cannot load prog.jpg"), std::string::npos);
  ProgramRun missing = Imgconv("missing.gif out.png");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.stdOut.find("Opening a GIF file missing.gif"), std::string::npos) << missing.stdOut;
  WriteTga("in.tga");
  EXPECT_NE(Imgconv("in.tga out.bmp").exitCode, 0);
  EXPECT_NE(Imgconv("in.tga").exitCode, 0);
  EXPECT_NE(Imgconv("in.tga /nonexistent-folder/out.ppm").exitCode, 0);
}

TEST(Imgconv, BenchPrintsTheMedian) {
  TempDir dir;
  WriteTga("in.tga");
  ProgramRun run = Imgconv("--bench in.tga 5");
  ASSERT_EQ(run.exitCode, 0) << run.stdOut;
  EXPECT_NE(run.stdOut.find("in.tga: median load time "), std::string::npos) << run.stdOut;
  EXPECT_NE(run.stdOut.find("over 5 runs"), std::string::npos);
}

}  // namespace
