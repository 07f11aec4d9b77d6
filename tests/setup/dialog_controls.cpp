// The setup dialog's controls for the tests under Xvfb.
#include "tests/setup/dialog_controls.h"
#include "setup/layout.h"

// Takes the first table entry with this id and gives a point in the dialog's own pixels; an
// unknown id gives (0, 0), the window's corner.
std::pair<int, int> Centre(int32_t id) {
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& c = LAYOUT_SetupControls[i];
    if (c.id != id) continue;
    const TPixelRect r = LAYOUT_Pixels(c);
    // A combo box is aimed at by LAYOUT_COMBO_HEIGHT, not by its table height.
    const int h = c.kind == CTRL_COMBO ? LAYOUT_COMBO_HEIGHT : r.h;
    const int x = (c.kind == CTRL_CHECK || c.kind == CTRL_RADIO) ? r.x + 10 : r.x + r.w / 2;
    return {x, r.y + h / 2};
  }
  return {0, 0};
}

void ClickControl(const XWindow& dialog, int32_t id) {
  const auto [x, y] = Centre(id);
  Click(dialog, x, y);
}
