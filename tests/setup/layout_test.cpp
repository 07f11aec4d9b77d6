// Placement in pixels and the window shape of the setup dialog.
#include "setup/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With an id of 0 or more only the id is compared, so `text` may then be null; without one the
// first control with exactly this text is taken. Null when nothing matches.
const TControlDef* FindControl(const char* text, int32_t id = -1) {
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& c = LAYOUT_SetupControls[i];
    if ((id >= 0 && c.id == id) || (id < 0 && std::string(c.text) == text)) return &c;
  }
  return nullptr;
}

TEST(SetupLayout, DialogUnitsToPixels) {
  struct Case {
    int32_t units, x, y;
  };
  // The expected values fit 1.5 pixels a unit across and 1.625 down, rounded to nearest: 5 units
  // are 7.5 and 8.125, both 8, and 413 units are 619.5, so 620.
  for (const Case c : {Case{0, 0, 0}, Case{1, 2, 2}, Case{5, 8, 8}, Case{-2, -3, -3}, Case{170, 255, 276},
                       Case{413, 620, 671}, Case{158, 237, 257}}) {
    EXPECT_EQ(LAYOUT_X(c.units), c.x) << c.units;
    EXPECT_EQ(LAYOUT_Y(c.units), c.y) << c.units;
  }
  EXPECT_EQ(LAYOUT_X(LAYOUT_DIALOG_W), LAYOUT_WINDOW_W);
  EXPECT_EQ(LAYOUT_Y(LAYOUT_DIALOG_H), LAYOUT_WINDOW_H);
}

TEST(SetupLayout, TopRowMeetsEdgeToEdge) {
  // black rectangle, banner and "X" follow each other without a gap
  const TPixelRect black = LAYOUT_Pixels(LAYOUT_SetupControls[1]);
  // The rectangle and the banner are found by their place in the table, so entries put before them
  // break this test.
  const TPixelRect banner = LAYOUT_Pixels(LAYOUT_SetupControls[2]);
  const TPixelRect close = LAYOUT_Pixels(*FindControl(nullptr, ID_CLOSE));
  EXPECT_EQ(black.x, 255);
  EXPECT_EQ(black.x + black.w, banner.x);
  EXPECT_EQ(banner.x, 414);
  EXPECT_EQ(banner.x + 182, close.x);  // the banner bitmap is 182 pixels wide
  // With its left edge at 414 + 182 = 596, "X" must be 19 pixels wide.
  EXPECT_EQ(close.x + close.w, 615);
}

TEST(SetupLayout, ShapePoints) {
  struct Case {
    int32_t x, y;
    bool in;
  };
  // Many points come in pairs on both sides of an edge: on row 100 the shape ends with column 616,
  // on row 188 already with 603, and in column 128 the disc ends with row 240.
  const std::vector<Case> cases = {
      {300, 100, true},  {128, 7, true},    {619, 7, false},  {616, 100, true},  {617, 100, false},
      {619, 100, false}, {616, 188, false}, {603, 188, true}, {604, 188, false}, {614, 160, true},  {615, 160, false},
      {2, 124, true},    {1, 124, false},   {128, 240, true}, {128, 241, false}, {300, 6, false},
      {300, 189, false}, {250, 200, false}, {200, 200, true}, {10, 10, false},   {600, 250, false}};
  for (const Case& c : cases) EXPECT_EQ(LAYOUT_InShape(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST(SetupLayout, ShapeRunsCoverExactlyTheShape) {
  std::vector<std::vector<bool>> covered(LAYOUT_WINDOW_H, std::vector<bool>(LAYOUT_WINDOW_W, false));
  // lastEnd is one past the previous run's last pixel. As the next run on a row must start beyond
  // it, touching runs fail too: after one ending at 100, the next may start at 101 at the
  // earliest.
  int32_t lastY = -1, lastEnd = -1;
  for (const TShapeRun& r : LAYOUT_ShapeRuns()) {
    ASSERT_TRUE(r.y > lastY || (r.y == lastY && r.x > lastEnd)) << "runs out of order";
    for (int32_t x = r.x; x < r.x + r.w; ++x) covered[r.y][x] = true;
    lastY = r.y;
    lastEnd = r.x + r.w;
  }
  for (int32_t y = 0; y < LAYOUT_WINDOW_H; ++y) {
    // Comparing the whole window finds both missing and surplus pixels; ASSERT stops at the first
    // one instead of reporting each.
    for (int32_t x = 0; x < LAYOUT_WINDOW_W; ++x) ASSERT_EQ(covered[y][x], LAYOUT_InShape(x, y));
  }
}

TEST(SetupLayout, ControlsLieOnThePanel) {
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& c = LAYOUT_SetupControls[i];
    if (c.kind == CTRL_PICTURE) continue;  // the logo fills the disc, the arrow the cut corner
    const TPixelRect r = LAYOUT_Pixels(c);
    const int32_t h = c.kind == CTRL_COMBO ? LAYOUT_COMBO_HEIGHT : r.h;
    // Only the four corner pixels are tested, hence the - 1: r.x + r.w is already outside the
    // control.
    for (const auto& [x, y] : {std::pair{r.x, r.y}, {r.x + r.w - 1, r.y}, {r.x, r.y + h - 1},
                              {r.x + r.w - 1, r.y + h - 1}}) {
      EXPECT_TRUE(LAYOUT_InShape(x, y)) << c.text << " id " << c.id << " corner " << x << "," << y;
    }
  }
}

// The order of the table is what is checked here, so moving a tab stop or adding one changes the
// result. The dialog's keyboard tests count Tab presses along the same order.
TEST(SetupLayout, TabOrder) {
  std::vector<int32_t> order;
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    if (LAYOUT_SetupControls[i].style & STYLE_TABSTOP) order.push_back(LAYOUT_SetupControls[i].id);
  }
  const std::vector<int32_t> expected = {ID_CLOSE, ID_RUN,      ID_DRIVERS, ID_EXIT, ID_RESOLUTIONS,
                                         ID_HELP,  ID_PRIORITY, ID_STEREO,  ID_3D};
  EXPECT_EQ(order, expected);
}

TEST(SetupLayout, ArtworkSizesFitTheirPlaces) {
  // The arrow is expected second from the end of the table and the logo first. The sums below put
  // the arrow's top left corner at (591, 156).
  const TPixelRect arrow = LAYOUT_Pixels(LAYOUT_SetupControls[LAYOUT_SetupControlCount - 2]);
  EXPECT_EQ(arrow.x + 25, 616);  // the arrow ends at the panel's right line
  EXPECT_EQ(arrow.y + 32, 188);  // and just above its bottom line
  const TPixelRect logo = LAYOUT_Pixels(LAYOUT_SetupControls[0]);
  // The logo starts three pixels left of the window's edge.
  EXPECT_EQ(logo.x, -3);
  EXPECT_EQ(logo.y, 8);
}

// The About box's help names the keys the program acts on: the profiler is
// on F8 (F10 does nothing in the window procedure).
TEST(SetupLayout, AboutHelpNamesTheProgramsKeys) {
  std::vector<std::string> labels;
  for (int i = 0; i < LAYOUT_AboutControlCount; ++i) {
    std::string text = LAYOUT_AboutControls[i].text;
    // rfind with position 0 matches only at the start of the text. The prefix is three bytes, a
    // two-byte UTF-8 dot and a space, which substr(3) cuts off.
    if (text.rfind("\xC2\xB7 ", 0) == 0) labels.push_back(text.substr(3));
  }
  const std::vector<std::string> expected = {"ESC: Quit demo", "F9: Toggle Music On/off", "F8: Show Profile",
                                             "F11: Toggle MMX On/Off", "F12: Show Frame Rate"};
  // Whole lists are compared, so an extra key line or another order fails as well.
  EXPECT_EQ(labels, expected);
}

}  // namespace
