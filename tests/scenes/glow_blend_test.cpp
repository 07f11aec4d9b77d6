// The glow blend's vector loop gives the plain loop's bytes, in place and
// into another buffer, for every glow level and counts that end mid-group.
#include "scenes/glow_blend.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GlowBlendTest, VectorLoopIsThePlainLoop) {
  std::vector<uint32_t> src(4099);
  std::vector<uint8_t> glow(src.size());
  uint32_t state = 12345;
  for (size_t i = 0; i < src.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    src[i] = state;
    // Runs of dark glow, then every level.
    glow[i] = (i / 24) % 3 == 0 ? 0 : static_cast<uint8_t>(i * 7);
  }
  for (int32_t count : {0, 1, 7, 8, 9, 4096, 4099}) {
    std::vector<uint32_t> fast(src.size(), 0xDEADBEEFu), plain = fast;
    GLOW_BlendVector(fast.data(), src.data(), glow.data(), count);
    GLOW_BlendPlain(plain.data(), src.data(), glow.data(), count);
    ASSERT_EQ(fast, plain) << count;
    std::vector<uint32_t> inPlace = src;
    GLOW_BlendVector(inPlace.data(), inPlace.data(), glow.data(), count);
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(inPlace[static_cast<size_t>(i)], plain[static_cast<size_t>(i)]) << i;
  }
  // The ends of the scale: glow 0 keeps a pixel, glow 255 takes 0 to 254 and keeps 255.
  uint32_t pixel[8] = {0x12FF0080u, 0x12FF0080u, 0, 0, 0, 0, 0, 0}, out[8];
  uint8_t g[8] = {0, 255, 0, 0, 0, 0, 0, 0};
  GLOW_BlendVector(out, pixel, g, 8);
  EXPECT_EQ(out[0], 0x12FF0080u);
  EXPECT_EQ(out[1], 0x12FFFEFEu);
}
