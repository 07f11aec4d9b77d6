// Screen effects on the current view.
#include "scenes/effects.h"
#include "tests/render/frame.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The effects on the frame fixture (rows adjacent, as the production's frame;
// its guard rows checked after every test).
class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original.resize(width * height);
    // The multiplier is odd, so the low 24 bits differ for all 120000 pixels and a misplaced pixel
    // shows up. The constant top byte 0xA1 lets a test see whether an effect keeps it.
    for (uint32_t i = 0; i < original.size(); ++i) original[i] = 0xA1000000u | ((i * 2654435761u) & 0xFFFFFF);
    frame.SetPixels(original);
  }
  void TearDown() override { EXPECT_TRUE(frame.GuardsIntact()) << "a write outside the frame"; }
  void Paint(uint32_t value) { frame.SetPixels(std::vector<uint32_t>(original.size(), value)); }
  std::vector<uint32_t> Pixels() const { return frame.Pixels(); }

  static constexpr int32_t width = 400, height = 300;
  LogCapture log;
  TestFrame frame{width, height, -1, -1, TestFrame::Rows::Adjacent};
  std::vector<uint32_t> original;
};

TEST(EffectLevelTest, ClampedAndRoundedToEven) {
  // The level is the clamped fraction times 255, rounded: 0.5 gives 127.5 and so 128, 0.998 gives
  // 254.49 and so 254, 0.002 gives 0.51 and so 1.
  const std::pair<float, uint32_t> cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {1.5f, 255}, {-0.25f, 0},
                                              {0.25f, 64}, {0.998f, 254}, {0.002f, 1}};
  for (const auto& [g, k] : cases) EXPECT_EQ(EFFECT_Level(g), k) << g;
}

TEST_F(EffectsTest, FadeDeNegroAtZeroBlacksColoursAndKeepsTopBytes) {
  EFFECT_FadeDeNegro(0.0f);
  std::vector<uint32_t> pixels = Pixels();
  for (uint32_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], original[i] & 0xFF000000u);
}

TEST_F(EffectsTest, FullBrightnessIsNotQuiteTheIdentity) {
  Paint(0x12C8C8C8);  // colour bytes of 200
  EFFECT_FadeDeNegro(1.0f);
  // Scaling multiplies by the level and shifts right by 8, so level 255 still loses a little: 200
  // × 255 = 51000, and 51000 >> 8 = 199, or 0xC7.
  EXPECT_EQ(Pixels()[0], 0x12C7C7C7u);
  Paint(0x12C8C8C8);
  // Fading to black starts at full brightness, so fraction 0 here equals fraction 1 of the fade
  // from black.
  EFFECT_FadeANegro(0.0f);
  EXPECT_EQ(Pixels()[7], 0x12C7C7C7u);
}

TEST_F(EffectsTest, FadeABlancoAtOneTurnsZeroInto254AndTopBytesIntoFF) {
  Paint(0x00FF0000);
  EFFECT_FadeABlanco(1.0f);
  // A zero byte gains (255 × 255) >> 8 = 254, while 255 has nothing to gain and stays. The top
  // byte is set to 0xFF whatever it was.
  EXPECT_EQ(Pixels()[0], 0xFFFFFEFEu);
  Paint(0x7F000000);
  EFFECT_FadeDeBlanco(0.0f);
  EXPECT_EQ(Pixels()[0], 0xFFFEFEFEu);
}

TEST_F(EffectsTest, ScaleToWhiteNeverCarriesBetweenBytes) {
  for (uint32_t c = 0; c < 256; ++c) {
    for (float g : {0.0f, 0.3f, 0.5f, 1.0f}) {
      // The three colour bytes differ in how much they gain, so a carry from one into the next
      // would break the comparison. The gain is at most 255 minus the byte, so each sum fits in 8
      // bits.
      uint32_t p = (c << 16) | ((255 - c) << 8) | (c ^ 0x5A);
      EFFECT_ScaleToWhite(g, &p, 1);
      uint32_t k = EFFECT_Level(g);
      auto expect = [&](uint32_t byte) { return byte + ((k * (255 - byte)) >> 8); };
      ASSERT_EQ(p, 0xFF000000u | (expect(c) << 16) | (expect(255 - c) << 8) | expect(c ^ 0x5A)) << c << " " << g;
    }
  }
}

TEST_F(EffectsTest, FractionsOutsideTheRangeBehaveLikeTheEnds) {
  EFFECT_FadeDeNegro(1.7f);
  std::vector<uint32_t> above = Pixels();
  frame.SetPixels(original);
  EFFECT_FadeDeNegro(1.0f);
  EXPECT_EQ(Pixels(), above);
  frame.SetPixels(original);
  EFFECT_FadeABlanco(-3.0f);
  std::vector<uint32_t> below = Pixels();
  frame.SetPixels(original);
  EFFECT_FadeABlanco(0.0f);
  EXPECT_EQ(Pixels(), below);
}

TEST_F(EffectsTest, HalfwayUsesLevel128) {
  Paint(0x00FF8040);
  EFFECT_FadeDeNegro(0.5f);
  // By channel this is 255 → 127, 128 → 64 and 64 → 32, that is 0x007F4020.
  EXPECT_EQ(Pixels()[0], (((0xFFu * 128) >> 8) << 16) | (((0x80u * 128) >> 8) << 8) | ((0x40u * 128) >> 8));
}

TEST_F(EffectsTest, NothingClearsEveryPixel) {
  EFFECT_Nothing(0.3f);
  for (uint32_t p : Pixels()) ASSERT_EQ(p, 0u);
}

TEST_F(EffectsTest, XorTwiceRestoresTheFrame) {
  EFFECT_Xor(0.0f);
  // All 32 bits are inverted, the top byte included.
  EXPECT_EQ(Pixels()[0], ~original[0]);
  EFFECT_Xor(0.0f);
  EXPECT_EQ(Pixels(), original);
}

TEST_F(EffectsTest, EvenAndOddRowInversionEachTakeHalfTheRows) {
  EFFECT_XorPar(0.0f);
  int inverted = 0;
  std::vector<uint32_t> pixels = Pixels();
  for (int32_t r = 0; r < height; ++r) {
    // The first and last pixel stand for the row here; the check after the second effect covers
    // all pixels.
    bool rowInverted = pixels[r * width] == ~original[r * width] && pixels[r * width + width - 1] == ~original[r * width + width - 1];
    EXPECT_EQ(rowInverted, r % 2 == 0) << r;
    inverted += rowInverted;
  }
  EXPECT_EQ(inverted, 150);
  // The odd rows are inverted on top of the even ones, so each row has now been inverted exactly
  // once.
  EFFECT_XorImPar(0.0f);
  pixels = Pixels();
  for (uint32_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], ~original[i]);
}

TEST(EffectListTest, EightNamesInRegistrationOrder) {
  uint32_t count = 0;
  const EFFECT_Entry* list = EFFECT_List(&count);
  // This has to stop the test on a mismatch, because the loop below uses the count to index the
  // eight names.
  ASSERT_EQ(count, 8u);
  const char* names[] = {"dunorNothing", "dunorFadeABlanco", "dunorFadeDeBlanco", "dunorFadeANegro",
                         "dunorFadeDeNegro", "dunorXor", "dunorXorPar", "dunorXorImPar"};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(list[i].name, names[i]);
    EXPECT_NE(list[i].callback, nullptr);
  }
  EXPECT_EQ(list[5].callback, EFFECT_Xor);
}

TEST(EffectScaleTest, EveryByteAndLevelMatchesTheFormula) {
  for (uint32_t k = 0; k < 256; ++k) {
    float g = static_cast<float>(k) / 255.0f;
    // Level k must survive the trip through k / 255 as a float, or the expected values below would
    // be worked out for another level.
    ASSERT_EQ(EFFECT_Level(g), k);
    for (uint32_t c = 0; c < 256; ++c) {
      // As c runs from 0 to 255, each channel takes all 256 byte values, since multiplying by the
      // odd number 7 modulo 256 only reorders them. The top byte 0x5A must come through unchanged.
      uint32_t p = 0x5A000000u | (c << 16) | ((c ^ 0xFF) << 8) | ((c * 7) & 0xFF);
      EFFECT_ScaleToBlack(g, &p, 1);
      uint32_t expected = 0x5A000000u | (((c * k) >> 8) << 16) | ((((c ^ 0xFF) * k) >> 8) << 8) | ((((c * 7) & 0xFF) * k) >> 8);
      ASSERT_EQ(p, expected) << k << " " << c;
    }
  }
}
