// Fast square root against the exact root, and the VIEWFAST start-up service.
#include "scene3d/fastmath.h"
#include "scene3d/viewfast.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class FastMathTest : public ::testing::Test {
 protected:
  // The root is looked up in a table, which has to be filled before the first FASTMATH_Sqrt; once
  // per suite is enough.
  static void SetUpTestSuite() { FASTMATH_Init(); }
};

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

TEST_F(FastMathTest, PowersOfFourAreExact) {
  EXPECT_EQ(FASTMATH_Sqrt(1.0f), 1.0f);
  EXPECT_EQ(FASTMATH_Sqrt(4.0f), 2.0f);
  EXPECT_EQ(FASTMATH_Sqrt(0.25f), 0.5f);
  EXPECT_EQ(FASTMATH_Sqrt(65536.0f), 256.0f);
}

// 2, 3 and 10 have zeros in the eight mantissa bits that the lookup drops, so nothing is lost and
// exact comparison works.
TEST_F(FastMathTest, SmallIntegersGiveTheNearestFloat) {
  EXPECT_EQ(FASTMATH_Sqrt(2.0f), 1.4142135f);
  EXPECT_EQ(FASTMATH_Sqrt(3.0f), 1.7320508f);
  EXPECT_EQ(FASTMATH_Sqrt(10.0f), 3.1622777f);
}

// Zero has no special case: its exponent field of 0 is taken as 2^-127, whose root is √2 · 2^-64,
// about 7.7e-20. Callers therefore can't detect a zero input by comparing the root with 0.
TEST_F(FastMathTest, ZeroGivesATinyNumberNotZero) {
  EXPECT_NEAR(FASTMATH_Sqrt(0.0f), 1.4142135f * std::ldexp(1.0f, -64), 1e-25f);
}

// Bits 8 to 23 of 1.0f (0x3F800000) are 0x8000 = 32768, and those of 2.0f (0x40000000) are 0,
// which matches the two entries. Each entry holds only the root's mantissa, so the root 1.0 is
// stored as 0.
TEST_F(FastMathTest, TableEndsHoldTheRootsOfOneAndTwo) {
  EXPECT_EQ(FASTMATH_SqrtTable[32768], 0u);
  EXPECT_EQ(FASTMATH_SqrtTable[0], 0x3504F3u);  // mantissa of the f32 nearest √2
}

TEST_F(FastMathTest, LowestEightMantissaBitsAreIgnored) {
  EXPECT_EQ(FASTMATH_Sqrt(FromBits(0x40490F00u)), FASTMATH_Sqrt(FromBits(0x40490FFFu)));
  // 1e10f is 0x501502F9; dropping the low 0xF9 leaves 9999745024, whose root is about 99998.73.
  float big = FASTMATH_Sqrt(1e10f);
  EXPECT_NEAR(big, 99998.73f, 0.01f);
  EXPECT_NE(big, 100000.0f);
}

TEST_F(FastMathTest, RelativeErrorStaysWithinTheTableResolution) {
  // Sweep ten decades, both exponent parities, against the double-precision root.
  double worst = 0;
  for (float x = 1e-5f; x < 1e5f; x *= 1.0173f) {
    double exact = std::sqrt(static_cast<double>(x));
    double error = std::fabs(FASTMATH_Sqrt(x) - exact) / exact;
    if (error > worst) worst = error;
  }
  // Dropping at most 255 of 2^23 mantissa steps changes the input by up to 3.04e-5 of its value,
  // and the root by half of that, about 1.52e-5.
  EXPECT_LT(worst, 1.6e-5);
  EXPECT_GT(worst, 1e-7);  // the low bits really are dropped
}

TEST(ViewFastTest, LogsAfterFastMathAndKeepsTheTexelStep) {
  // The capture has to exist before FASTMATH_Init, whose log block is one of the two positions
  // compared below.
  LogCapture log;
  FASTMATH_Init();
  EXPECT_TRUE(VIEWFAST_Init());
  VIEWFAST_SetTexel(16);
  EXPECT_EQ(VIEWFAST_GetTexel(), 16u);
  VIEWFAST_SetTexel(64);
  EXPECT_EQ(VIEWFAST_GetTexel(), 64u);
  std::string text = log.text();
  size_t block = text.find("[- Initializing Fast Math -]");
  size_t line = text.find(") - Initializing VIEWFAST");
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(line, std::string::npos);
  EXPECT_LT(block, line);
  EXPECT_TRUE(log.boxes().empty());
}

}  // namespace
