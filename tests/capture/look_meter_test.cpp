// The look meter on small made-up frame sequences: flashes by the rule for
// photosensitive viewers, washed-out, flat and frozen spans, and the text's
// contrast against what lies behind it.
#include "tools/capture/look_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace look_meter {

constexpr uint32_t kW = 40, kH = 30, kFps = 60;

uint32_t Grey(int v) { return uint32_t(v) * 0x010101u; }

// A picture of one grey level; `part` of its rows (from the top) at `level`, the rest at `rest`.
std::vector<uint32_t> Picture(int level, double part = 1.0, int rest = 0) {
  std::vector<uint32_t> pixels(kW * kH, Grey(rest));
  uint32_t rows = static_cast<uint32_t>(std::lround(part * kH));
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < kW; ++x) pixels[y * kW + x] = Grey(level);
  return pixels;
}

// Frame k of `seconds` of video, made by `frame`.
LOOK_Report Measure(double seconds, const std::function<std::vector<uint32_t>(uint32_t)>& frame,
                    uint32_t fps = kFps) {
  LOOK_Meter meter;
  LOOK_Begin(&meter, fps, kW, kH);
  uint32_t count = static_cast<uint32_t>(std::lround(seconds * fps));
  for (uint32_t k = 0; k < count; ++k) LOOK_AddFrame(&meter, frame(k).data());
  return LOOK_Summarize(meter, 0, count);
}

// A square wave between black and `bright` over `area` of the picture at `hz`
// flashes a second, over a grey that moves a little so that nothing is frozen.
std::vector<uint32_t> Strobe(uint32_t k, double hz, int bright, double area, uint32_t fps = kFps) {
  bool on = std::fmod(k * hz / fps, 1.0) < 0.5;
  std::vector<uint32_t> pixels = Picture(on ? bright : 0, area, 100 + int(k % 20));
  return pixels;
}

struct FlashCase {
  const char* name;
  double hz;
  int bright;
  double area;
  uint32_t fps;
  bool passes;
  int flashes;  // most flashes in one second
};

class LookFlashes : public ::testing::TestWithParam<FlashCase> {};

TEST_P(LookFlashes, CountsFlashesByTheRule) {
  const FlashCase& c = GetParam();
  LOOK_Report r = Measure(4.0, [&](uint32_t k) { return Strobe(k, c.hz, c.bright, c.area, c.fps); }, c.fps);
  EXPECT_EQ(r.maxFlashesPerSecond, c.flashes) << c.name;
  std::string why;
  EXPECT_EQ(LOOK_Check(r, LOOK_Limits{}, &why), c.passes) << c.name << ": " << why;
  if (!c.passes) {
    EXPECT_NE(why.find("flashes"), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookFlashes,
    ::testing::Values(FlashCase{"5 Hz full picture fails", 5, 255, 1.0, 60, false, 5},
                      FlashCase{"5 Hz at 30 fps fails", 5, 255, 1.0, 30, false, 5},
                      FlashCase{"2 Hz full picture passes", 2, 255, 1.0, 60, true, 2},
                      FlashCase{"3 Hz is the most allowed", 3, 255, 1.0, 60, true, 3},
                      FlashCase{"5 Hz over a fifth of the picture passes", 5, 255, 0.2, 60, true, 0},
                      FlashCase{"5 Hz over a third of the picture fails", 5, 255, 0.34, 60, false, 5},
                      // Coded 0 to 60 is a luminance change of 0.045: below a tenth of full scale.
                      FlashCase{"5 Hz at low contrast passes", 5, 60, 1.0, 60, true, 0}),
    [](const ::testing::TestParamInfo<FlashCase>& info) { return "Case" + std::to_string(info.index); });

TEST(LookMeter, BrightStatesAboveTheDarkLimitAreNoFlash) {
  // Between 0.85 and full white: the darker state is above 0.8 of full scale.
  LOOK_Report r = Measure(3.0, [](uint32_t k) { return Picture((k / 6) % 2 ? 255 : 237); });
  EXPECT_EQ(r.maxFlashesPerSecond, 0);
}

TEST(LookMeter, ADecayingWhiteFlashIsOneFlash) {
  // A cut to white on a beat, back to the picture in a tenth of a second, once a second.
  LOOK_Report r = Measure(4.0, [](uint32_t k) {
    uint32_t phase = k % kFps;
    int level = phase < 6 ? 255 - int(phase) * 30 : 40;
    return Picture(level, 1.0, 40);
  });
  EXPECT_EQ(r.maxFlashesPerSecond, 1);
  EXPECT_EQ(r.transitions, 7u);  // the first second starts on the white: its fall only
}

TEST(LookMeter, InvertingHalfThePictureEachWayIsAFlashAFrame) {
  // Alternate rows swap black and white every 0.2 s: both ways at once.
  LOOK_Report r = Measure(3.0, [](uint32_t k) {
    std::vector<uint32_t> pixels(kW * kH);
    bool odd = (k / 12) % 2;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) pixels[y * kW + x] = Grey(((y % 2) != 0) != odd ? 255 : 0);
    return pixels;
  });
  EXPECT_GE(r.maxFlashesPerSecond, 4);
}

TEST(LookMeter, FindsAFrozenSpan) {
  // Moving, then the same picture for 1.5 s from 2 s, then moving again.
  LOOK_Report r = Measure(5.0, [](uint32_t k) {
    bool frozen = k >= 120 && k < 210;
    return Picture(frozen ? 90 : 60 + int(k % 40) * 3, 0.5, 30);
  });
  EXPECT_NEAR(r.SpanSeconds(r.longestFrozen), 1.5, 0.05);
  EXPECT_NEAR(double(r.longestFrozen.first) / kFps, 2.0, 0.05);
  std::string why;
  EXPECT_FALSE(LOOK_Check(r, LOOK_Limits{}, &why));
  EXPECT_NE(why.find("frozen"), std::string::npos) << why;
}

TEST(LookMeter, BlackIsNotFrozenAndSlowMotionIsNot) {
  // Two seconds of black, then a gradient sliding one pixel every 3 frames.
  LOOK_Report r = Measure(5.0, [](uint32_t k) {
    std::vector<uint32_t> pixels(kW * kH, 0);
    if (k < 120) return pixels;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) pixels[y * kW + x] = Grey(int((x + k / 3) % kW) * 6);
    return pixels;
  });
  EXPECT_LT(r.SpanSeconds(r.longestFrozen), 0.2);
  EXPECT_NEAR(r.nearBlackSeconds, 2.0, 0.05);
}

TEST(LookMeter, WashedOutAndFlatSpans) {
  // 0.3 s of a white flash (allowed), a second of grey slab, 0.8 s mostly white.
  LOOK_Report r = Measure(4.0, [](uint32_t k) {
    if (k < 18) return Picture(250);
    if (k < 60) return Picture(int(k % 2) * 200, 0.5, 20);  // moving, contrasted
    if (k < 120) return Picture(128 + int(k % 2));          // flat grey
    if (k < 168) return Picture(245, 0.75, 60 + int(k % 2));  // three quarters near white
    return Picture(int(k % 2) * 200, 0.5, 20);
  });
  EXPECT_NEAR(r.SpanSeconds(r.longestWashedOut), 0.8, 0.02);
  EXPECT_NEAR(double(r.longestWashedOut.first) / kFps, 2.0, 0.02);
  EXPECT_NEAR(r.SpanSeconds(r.longestFlat), 1.0, 0.02);
  EXPECT_NEAR(r.nearWhiteSeconds, 1.1, 0.02);
  std::string why;
  EXPECT_FALSE(LOOK_Check(r, LOOK_Limits{}, &why));
  EXPECT_NE(why.find("washed out"), std::string::npos) << why;
  EXPECT_EQ(why.find("flat"), std::string::npos) << why;
}

TEST(LookMeter, AFadeToBlackIsNoFlatSlabButAGreySlabIs) {
  // Three seconds fading from a contrasted picture to black, then three of grey.
  LOOK_Report r = Measure(6.0, [](uint32_t k) {
    if (k < 180) {
      double level = 1.0 - k / 180.0;
      return Picture(int(220 * level), 0.5, int(40 * level));
    }
    return Picture(140 + int(k % 2));
  });
  EXPECT_NEAR(r.SpanSeconds(r.longestFlat), 3.0, 0.05);
  EXPECT_NEAR(double(r.longestFlat.first) / kFps, 3.0, 0.05);
  std::string why;
  EXPECT_FALSE(LOOK_Check(r, LOOK_Limits{}, &why));
  EXPECT_NE(why.find("flat"), std::string::npos) << why;
}

// A 'letter' (a block of core glow) over a backdrop of level `behind`, drawn `textLevel` bright.
double TextContrastOf(int textLevel, int behind) {
  LOOK_Meter meter;
  LOOK_Begin(&meter, kFps, kW, kH);
  std::vector<uint32_t> pixels(kW * kH, Grey(behind));
  std::vector<uint8_t> glow(kW * kH, 0);
  for (uint32_t y = 10; y < 20; ++y)
    for (uint32_t x = 10; x < 30; ++x) {
      pixels[y * kW + x] = Grey(textLevel);
      glow[y * kW + x] = 255;
    }
  LOOK_AddFrame(&meter, pixels.data(), glow.data(), kW);
  return meter.frames[0].textContrast;
}

TEST(LookMeter, TextContrastAgainstWhatLiesBehind) {
  EXPECT_NEAR(TextContrastOf(255, 0), 21.0, 0.01);
  EXPECT_NEAR(TextContrastOf(255, 255), 1.0, 0.01);
  // White on a grey of luminance 0.18: (1.05) / (0.23).
  double grey = LOOK_Linear(118);
  EXPECT_NEAR(TextContrastOf(255, 118), 1.05 / (grey + 0.05), 0.01);
  EXPECT_NEAR(LOOK_ContrastRatio(1.0, 0.0), 21.0, 1e-9);
}

TEST(LookMeter, TextBelowTheLimitFailsAndNoGlowIsNoText) {
  LOOK_Meter meter;
  LOOK_Begin(&meter, 10, kW, kH);
  std::vector<uint32_t> pixels = Picture(200);
  std::vector<uint8_t> glow(kW * kH, 0);
  for (uint32_t i = 0; i < 100; ++i) glow[300 + i] = 255;
  for (int k = 0; k < 10; ++k) LOOK_AddFrame(&meter, pixels.data(), k < 5 ? glow.data() : nullptr, kW);
  LOOK_Report r = LOOK_Summarize(meter, 0, 10);
  EXPECT_NEAR(r.textSeconds, 0.5, 1e-6);
  EXPECT_NEAR(r.textBelow2Seconds, 0.5, 1e-6);
  std::string why;
  EXPECT_FALSE(LOOK_Check(r, LOOK_Limits{}, &why));
  EXPECT_NE(why.find("text"), std::string::npos) << why;
  std::string text = LOOK_FormatReport(r, LOOK_Limits{});
  EXPECT_NE(text.find("verdict fail"), std::string::npos) << text;
}

}  // namespace look_meter
