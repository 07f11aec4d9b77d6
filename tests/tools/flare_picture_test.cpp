// The flare picture generator: the same bytes on every run, a file our TGA
// reader takes as it is, and a picture that looks like a soft light (black
// edges, a white core, four rays, a blue-violet glow).
#include "tests/support/process.h"
#include "image/image.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/flare/flare_picture.h"
#include "tools/tga_writer/tga_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSide = int(FLAREPIC_SIZE);

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

uint32_t Red(uint32_t t) { return (t >> 16) & 0xFF; }
uint32_t Green(uint32_t t) { return (t >> 8) & 0xFF; }
uint32_t Blue(uint32_t t) { return t & 0xFF; }
uint32_t Sum(uint32_t t) { return Red(t) + Green(t) + Blue(t); }

TEST(FlarePictureTest, FlaregenWritesTheSameBytesOnEveryRun) {
  TempDir dir;
  ASSERT_EQ(RunProgram("flaregen", "a.tga").exitCode, 0);
  ASSERT_EQ(RunProgram("flaregen", "b.tga").exitCode, 0);
  std::string a = ReadWholeFile(dir.file("a.tga")), b = ReadWholeFile(dir.file("b.tga"));
  ASSERT_EQ(a.size(), 18u + 64 * 64 * 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, TGAW_Encode32(FLAREPIC_SIZE, FLAREPIC_SIZE, FLAREPIC_Texel));
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 0};
  EXPECT_EQ(std::memcmp(a.data(), header, 18), 0);
  // The bytes of the production's flare; a change here is a change of the
  // picture (or of the arithmetic of this machine): look at it again.
  EXPECT_EQ(Fnv1a(a), 0x8ffc82ee23c5147full) << std::hex << Fnv1a(a);
}

TEST(FlarePictureTest, FlaregenReportsUsageAndWriteErrors) {
  TempDir dir;
  ProgramRun none = RunProgram("flaregen", "");
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.stdErr.find("usage: flaregen OUT.tga"), std::string::npos);
  EXPECT_EQ(RunProgram("flaregen", "a.tga b.tga").exitCode, 2);
  ProgramRun bad = RunProgram("flaregen", "no/such/folder/f.tga");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.stdErr.find("cannot write no/such/folder/f.tga"), std::string::npos);
}

TEST(FlarePictureTest, TheReaderLoadsEveryTexelAsWritten) {
  TempDir dir;
  LogCapture log;
  ASSERT_EQ(RunProgram("flaregen", "flare1.tga").exitCode, 0);
  TImage* image = IMAGE_Load("flare1.tga", 32, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, kSide);
  EXPECT_EQ(image->height, kSide);
  EXPECT_EQ(image->bitsPerPixel, 32);
  const auto* texels = reinterpret_cast<const uint32_t*>(image->bits);
  for (int v = 0; v < kSide; ++v)
    for (int u = 0; u < kSide; ++u) ASSERT_EQ(texels[v * kSide + u], FLAREPIC_Texel(u, v)) << u << "," << v;
  IMAGE_Free(image);
  EXPECT_TRUE(log.boxes().empty());
}

TEST(FlarePictureTest, BlackOutsideTheCircleAndSymmetric) {
  for (int v = 0; v < kSide; ++v)
    for (int u = 0; u < kSide; ++u) {
      uint32_t t = FLAREPIC_Texel(u, v);
      EXPECT_EQ(t >> 24, 0u);
      double d = std::hypot(u - 31.5, v - 31.5);
      if (d >= 31.0) {
        ASSERT_EQ(t, 0u) << u << "," << v;  // every edge texel included: no square shows
      }
      ASSERT_EQ(t, FLAREPIC_Texel(63 - u, v)) << u << "," << v;
      ASSERT_EQ(t, FLAREPIC_Texel(u, 63 - v)) << u << "," << v;
      ASSERT_EQ(t, FLAREPIC_Texel(v, u)) << u << "," << v;
    }
}

TEST(FlarePictureTest, WhiteCoreSmoothFalloffRaysAndAVioletGlow) {
  // The four middle texels are white-hot.
  for (uint32_t t : {FLAREPIC_Texel(31, 31), FLAREPIC_Texel(32, 32)}) {
    EXPECT_GE(Red(t), 240u);
    EXPECT_GE(Green(t), 240u);
    EXPECT_GE(Blue(t), 240u);
  }
  // Along the diagonal (between the rays) the light falls off from the core
  // to black without a hard step: at most a third of the range per channel
  // from one texel to the next, so that a sprite magnified three times shows
  // no disc.
  uint32_t previous = Sum(FLAREPIC_Texel(32, 32));
  for (int i = 33; i < kSide; ++i) {
    uint32_t now = Sum(FLAREPIC_Texel(i, i));
    EXPECT_LE(now > previous ? now - previous : previous - now, 3u * 80) << i;
    previous = now;
  }
  EXPECT_LT(Sum(FLAREPIC_Texel(42, 42)), Sum(FLAREPIC_Texel(36, 36)));
  // A ray: along the middle row the light reaches further than on the diagonal.
  for (int d = 10; d <= 18; d += 4) {  // past the core
    int diagonal = int(std::lround(31.5 + d / std::sqrt(2.0)));
    EXPECT_GT(Sum(FLAREPIC_Texel(31 + d, 31)), 2 * Sum(FLAREPIC_Texel(diagonal, diagonal)) + 10) << d;
  }
  // The glow between the rays is blue-violet: blue first, then red, then green.
  for (int i : {39, 42, 45}) {
    uint32_t t = FLAREPIC_Texel(i, i);
    EXPECT_GT(Blue(t), Red(t)) << i;
    EXPECT_GT(Red(t), Green(t)) << i;
  }
}

}  // namespace
