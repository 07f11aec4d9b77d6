// imgconv end to end: converts our fixtures to PPM and PNG (read back with
// libpng), prints the log's diagnostics and fails for bad input, and times loads.
#include "tests/image/image_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

struct ToolRun {
  int status;
  std::string output;
};

// Runs imgconv with the arguments, stdout and stderr together.
ToolRun Imgconv(const std::string& arguments) {
  std::string command = std::string(TAVOLEN_BIN_DIR) + "/imgconv " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ToolRun run{-1, ""};
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
  ToolRun ppm = Imgconv("in.tga out.ppm");
  ASSERT_EQ(ppm.status, 0) << ppm.output;
  RgbPicture written;
  ASSERT_TRUE(ReadPpm(ReadWholeFile("out.ppm"), &written));
  EXPECT_EQ(written.rgb, expected.rgb);

  ToolRun png = Imgconv("in.tga out.png");
  ASSERT_EQ(png.status, 0) << png.output;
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
  ToolRun run = Imgconv("p.jpg p.ppm");
  ASSERT_EQ(run.status, 0) << run.output;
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
  ToolRun bad = Imgconv("prog.jpg out.ppm");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("Error - this programme can not decode a frame of type 0xC2"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("cannot load prog.jpg"), std::string::npos);
  ToolRun missing = Imgconv("missing.gif out.png");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("Opening a GIF file missing.gif"), std::string::npos) << missing.output;
  WriteTga("in.tga");
  EXPECT_NE(Imgconv("in.tga out.bmp").status, 0);
  EXPECT_NE(Imgconv("in.tga").status, 0);
  EXPECT_NE(Imgconv("in.tga /nonexistent-folder/out.ppm").status, 0);
}

TEST(Imgconv, BenchPrintsTheMedian) {
  TempDir dir;
  WriteTga("in.tga");
  ToolRun run = Imgconv("--bench in.tga 5");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("in.tga: median load time "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("over 5 runs"), std::string::npos);
}

}  // namespace
