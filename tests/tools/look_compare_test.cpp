// The section comparison of two captures: figures of made-up frames, the
// sections of a script listing, and the verdict's limits.
#include "tools/lookcompare/look_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A width × height frame of one grey level with `dark` of its pixels black.
std::vector<uint8_t> Frame(uint32_t pixels, uint8_t level, uint32_t dark) {
  std::vector<uint8_t> rgb(size_t{pixels} * 3, level);
  std::fill(rgb.begin(), rgb.begin() + size_t{dark} * 3, uint8_t{0});
  return rgb;
}

}  // namespace

TEST(LookCompareTest, MeasuresMeanAndShares) {
  std::vector<uint8_t> f = Frame(100, 255, 25);
  LOOKCMP_Frame m = LOOKCMP_Measure(f.data(), 10, 10);
  EXPECT_NEAR(m.mean, 0.75, 1e-9);
  EXPECT_NEAR(m.nearBlack, 0.25, 1e-9);
  EXPECT_NEAR(m.nearWhite, 0.75, 1e-9);
  // Luma weighs green most: pure green is brighter than pure red.
  uint8_t green[3] = {0, 255, 0}, red[3] = {255, 0, 0};
  EXPECT_GT(LOOKCMP_Measure(green, 1, 1).mean, 0.7);
  EXPECT_LT(LOOKCMP_Measure(red, 1, 1).mean, 0.25);
  EXPECT_EQ(LOOKCMP_Measure(nullptr, 0, 0).mean, 0.0);
}

TEST(LookCompareTest, SectionsFollowTheBaseSequences) {
  const std::string dump =
      "base 0 2000 2000 2000 0 dunorA\nlayer 1 0 2000 2000 2000 0 dunorFade\nbase 2000 5000 3000 3000 0 dunorB\nend 5000\n";
  std::vector<LOOKCMP_Section> s = LOOKCMP_Sections(dump, 1.5);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].name, "loading");
  EXPECT_DOUBLE_EQ(s[0].end, 1.5);
  EXPECT_EQ(s[1].name, "dunorA@0.00");
  EXPECT_DOUBLE_EQ(s[2].start, 3.5);
  EXPECT_DOUBLE_EQ(s[2].end, 6.5);
  EXPECT_EQ(s[2].name, "dunorB@2.00");
}

TEST(LookCompareTest, VerdictPerSection) {
  // Section A: the candidate 20 % darker (passes); section B: a third as bright and
  // much blacker (fails); section C: black on both sides (passes).
  std::vector<LOOKCMP_Section> sections = {{"A", 0, 2}, {"B", 2, 4}, {"C", 4, 6}};
  auto frame = [](double mean, double black) { return LOOKCMP_Frame{mean, black, 0}; };
  std::vector<LOOKCMP_Frame> ref = {frame(0.5, 0.1), frame(0.5, 0.1), frame(0.3, 0.4), frame(0.3, 0.4),
                                    frame(0, 1), frame(0.001, 1)};
  std::vector<LOOKCMP_Frame> cand = {frame(0.41, 0.15), frame(0.41, 0.15), frame(0.1, 0.9), frame(0.1, 0.9),
                                     frame(0.0005, 1), frame(0, 1)};
  std::vector<LOOKCMP_Row> rows = LOOKCMP_Compare(sections, ref, cand, 1.0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].pass);
  EXPECT_NEAR(rows[0].ratio, 0.82, 1e-9);
  EXPECT_NEAR(rows[0].blackPoints, 5.0, 1e-9);
  EXPECT_FALSE(rows[1].pass);
  EXPECT_NEAR(rows[1].blackPoints, 50.0, 1e-9);
  EXPECT_TRUE(rows[2].pass);
  EXPECT_EQ(rows[2].frames, 2);
  // Limits: a ratio just outside fails, a black share 11 points apart fails.
  std::vector<LOOKCMP_Frame> bright = {frame(0.63, 0.1), frame(0.63, 0.1)}, blacker = {frame(0.5, 0.21), frame(0.5, 0.21)};
  EXPECT_FALSE(LOOKCMP_Compare({{"A", 0, 2}}, ref, bright, 1.0)[0].pass);
  EXPECT_FALSE(LOOKCMP_Compare({{"A", 0, 2}}, ref, blacker, 1.0)[0].pass);
}
