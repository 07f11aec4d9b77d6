// Layout of the setup dialog and the About box, and the setup window's shape.
#include "setup/layout.h"

namespace {

// Division rounding towards minus infinity (dialog units may be negative).
int32_t FloorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  // C++ division truncates towards zero, so a negative inexact quotient needs one taken off: -10 /
  // 4 gives q = -2 with a remainder, and the result is -3. Exact quotients stay as they are.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr uint32_t kEdgeCentered = STYLE_EDGE | STYLE_CENTER;
constexpr uint32_t kPushButton = STYLE_EDGE | STYLE_TABSTOP;
// Carries no STYLE_TABSTOP, unlike the Stereo and 3D boxes, which set it in their own table rows.
constexpr uint32_t kSwitchBox = STYLE_EDGE | STYLE_LEFTTEXT;

// Pixel-centre test against the ellipse inscribed in (l, t)-(r, b).
bool InEllipse(int32_t x, int32_t y, double l, double t, double r, double b) {
  // The radii become divisors below, so the rectangle must have a width and a height.
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
  return u * u + v * v <= 1.0;
}

// Pixel-centre test against a polygon, alternate (even-odd) fill.
bool InPolygon(int32_t x, int32_t y, const int32_t (*points)[2], int count) {
  const double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  // j trails i by one and starts at the last point, so the closing edge is tested too.
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const double xi = points[i][0], yi = points[i][1], xj = points[j][0], yj = points[j][1];
    // Each edge crossed to the right of the pixel centre flips the result. A horizontal edge fails
    // the first comparison, which also keeps yj - yi from being zero in the division.
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Half-open rectangle test, as window regions count pixels.
bool InRect(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
  return x >= l && x < r && y >= t && y < b;
}

}  // namespace

// Adding half the divisor before the floor rounds to the nearest pixel, halves upwards: 5 units
// are 7.5 pixels and give 32 / 4 = 8.
int32_t LAYOUT_X(int32_t units) { return FloorDiv(units * 6 + 2, 4); }
int32_t LAYOUT_Y(int32_t units) { return FloorDiv(units * 13 + 4, 8); }

const TControlDef LAYOUT_SetupControls[] = {
    {-1, CTRL_PICTURE, "", -2, 5, 171, 143, 0, ART_LOGO},
    {-1, CTRL_BLACK, "", 170, 5, 106, 11, 0, ART_NONE},
    {-1, CTRL_PICTURE, "", 276, 5, 121, 11, 0, ART_BANNER},
    {ID_CLOSE, CTRL_BUTTON, "X", 397, 5, 13, 11, STYLE_TABSTOP, ART_NONE},
    {-1, CTRL_LABEL, "Talorvex 2000", 170, 18, 184, 9, kEdgeCentered, ART_NONE},
    {ID_RUN, CTRL_DEFAULT, "RUN", 358, 17, 50, 21, kPushButton, ART_NONE},
    {-1, CTRL_LABEL, "Video Driver", 170, 31, 51, 11, kEdgeCentered, ART_NONE},
    {ID_DRIVERS, CTRL_COMBO, "", 226, 30, 129, 66, STYLE_TABSTOP, ART_NONE},
    {ID_EXIT, CTRL_BUTTON, "EXIT", 358, 40, 50, 21, kPushButton, ART_NONE},
    {-1, CTRL_LABEL, "Screen size & Color depth", 170, 46, 97, 11, kEdgeCentered, ART_NONE},
    {ID_RESOLUTIONS, CTRL_COMBO, "", 272, 45, 83, 65, STYLE_TABSTOP, ART_NONE},
    {ID_FULLSCREEN, CTRL_CHECK, "Full screen", 170, 59, 56, 11, kSwitchBox, ART_NONE},
    {-1, CTRL_GROUP, "Sound quality", 228, 59, 127, 25, 0, ART_NONE},
    {ID_HELP, CTRL_BUTTON, "HELP", 358, 63, 50, 21, kPushButton, ART_NONE},
    {ID_Q44, CTRL_RADIO, "44 KHz", 231, 70, 40, 10, STYLE_EDGE | STYLE_GROUPSTART, ART_NONE},
    {ID_Q22, CTRL_RADIO, "22 KHz", 272, 70, 39, 10, STYLE_EDGE, ART_NONE},
    {ID_Q11, CTRL_RADIO, "11 KHz", 312, 70, 40, 10, STYLE_EDGE, ART_NONE},
    {ID_LOOPED, CTRL_CHECK, "Bilinear Filter", 170, 72, 56, 11, kSwitchBox, ART_NONE},
    {-1, CTRL_GROUP, "Sound properties", 228, 84, 71, 25, 0, ART_NONE},
    {-1, CTRL_GROUP, "Priority", 301, 84, 91, 25, 0, ART_NONE},
    {ID_SOUND, CTRL_CHECK, "Original Ratio", 170, 85, 56, 11, kSwitchBox, ART_NONE},
    {ID_PRIORITY, CTRL_COMBO, "", 305, 94, 84, 71, STYLE_TABSTOP, ART_NONE},
    {ID_STEREO, CTRL_CHECK, "Stereo", 231, 96, 37, 10, STYLE_EDGE | STYLE_TABSTOP, ART_NONE},
    {ID_3D, CTRL_CHECK, "3D", 270, 96, 25, 10, STYLE_EDGE | STYLE_TABSTOP, ART_NONE},
    {ID_MMX, CTRL_CHECK, "MMX", 170, 98, 56, 11, kSwitchBox, ART_NONE},
    {-1, CTRL_PICTURE, "", 394, 96, 17, 20, 0, ART_ARROW},
    {-1, CTRL_PICTURE, "", 45, 42, 32, 30, 0, ART_NONE},
};
// The count has to be taken here, where the array's bound is known; the header declares the array
// without one.
const int LAYOUT_SetupControlCount = sizeof LAYOUT_SetupControls / sizeof LAYOUT_SetupControls[0];

// The space after each \xB7 ends the hex escape; without it the E of ESC or the F of F9 would be
// read as further hex digits.
const TControlDef LAYOUT_AboutControls[] = {
    {-1, CTRL_ICON, "", 24, 17, 20, 20, 0, ART_ICON},
    {-1, CTRL_LABEL, "taVolen demo system", 72, 7, 68, 8, 0, ART_NONE},
    {-1, CTRL_LABEL, "Talorvex 2000", 79, 18, 61, 8, 0, ART_NONE},
    {1, CTRL_DEFAULT, "OK", 80, 32, 50, 14, STYLE_TABSTOP, ART_NONE},
    {-1, CTRL_GROUP, "Help", 14, 46, 181, 83, 0, ART_NONE},
    {-1, CTRL_LABEL, "\xC2\xB7 ESC: Quit demo", 20, 59, 55, 8, 0, ART_NONE},
    {-1, CTRL_LABEL, "\xC2\xB7 F9: Toggle Music On/off", 20, 73, 82, 8, 0, ART_NONE},
    {-1, CTRL_LABEL, "\xC2\xB7 F8: Show Profile", 20, 87, 60, 8, 0, ART_NONE},
    {-1, CTRL_LABEL, "\xC2\xB7 F11: Toggle MMX On/Off", 20, 101, 86, 8, 0, ART_NONE},
    {-1, CTRL_LABEL, "\xC2\xB7 F12: Show Frame Rate", 20, 115, 78, 8, 0, ART_NONE},
};
const int LAYOUT_AboutControlCount = sizeof LAYOUT_AboutControls / sizeof LAYOUT_AboutControls[0];

TPixelRect LAYOUT_Pixels(const TControlDef& control) {
  const int32_t left = LAYOUT_X(control.x), top = LAYOUT_Y(control.y);
  // Converting the far edge, not the width, makes neighbours meet without gaps. The close button
  // spans 397 to 410 units, pixels 596 to 615, so it is 19 wide, though 13 units alone would
  // convert to 20.
  const int32_t right = LAYOUT_X(control.x + control.w);
  const int32_t bottom = LAYOUT_Y(control.y + control.h);
  return {left, top, right - left, bottom - top};
}

bool LAYOUT_InShape(int32_t x, int32_t y) {
  static const int32_t corner[3][2] = {{604, 189}, {617, 189}, {617, 155}};
  const bool panel = InRect(x, y, 128, 7, 620, 189);
  const bool disc = InEllipse(x, y, 2, 7, 254, 241);
  bool in = panel || disc;
  // Toggling cuts only because the triangle and the strip below lie inside the panel and don't
  // overlap; moved outside the shape, they would add pixels instead.
  if (InPolygon(x, y, corner, 3)) in = !in;
  if (InRect(x, y, 617, 7, 620, 189)) in = !in;
  return in;
}

std::vector<TShapeRun> LAYOUT_ShapeRuns() {
  std::vector<TShapeRun> runs;
  for (int32_t y = 0; y < LAYOUT_WINDOW_H; ++y) {
    int32_t start = -1;
    // Runs one column past the window, where in is forced false, so a run touching the right edge
    // would still be closed. Row 100 yields one run, {5, 100, 612}, ending where the strip starts
    // at 617.
    for (int32_t x = 0; x <= LAYOUT_WINDOW_W; ++x) {
      const bool in = x < LAYOUT_WINDOW_W && LAYOUT_InShape(x, y);
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        runs.push_back({start, y, x - start});
        start = -1;
      }
    }
  }
  return runs;
}
