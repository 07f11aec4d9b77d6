// The setup dialog's layout: dialog units to pixels, the window shape, and
// the control tables of the setup dialog and of the About box. Plain data,
// so that placement and shape are checked without a display.
// Depends on: nothing.
#pragma once
#include <cstdint>
#include <vector>

// Pixels of a horizontal / vertical dialog-unit coordinate for the 8-point
// dialog font (1.5 and 1.625 pixels per unit, rounded down).
int32_t LAYOUT_X(int32_t units);
int32_t LAYOUT_Y(int32_t units);

constexpr int32_t LAYOUT_DIALOG_W = 413, LAYOUT_DIALOG_H = 158;  // dialog units
constexpr int32_t LAYOUT_ABOUT_W = 210, LAYOUT_ABOUT_H = 146;    // dialog units
constexpr int32_t LAYOUT_COMBO_HEIGHT = 21;  // pixels of a closed drop-down list

// What a control is; the front end makes one widget of each kind.
enum TControlKind {
  CTRL_PICTURE,   // bitmap, at its own size
  CTRL_BLACK,     // black rectangle
  CTRL_BUTTON,    // push button
  CTRL_DEFAULT,   // default push button (Enter)
  CTRL_LABEL,     // static text
  CTRL_COMBO,     // drop-down list; the height is the opened list's
  CTRL_CHECK,     // auto check box
  CTRL_RADIO,     // auto radio button
  CTRL_GROUP,     // group box
  CTRL_ICON       // icon, at its own size
};

// Style bits of a control.
enum : uint32_t {
  STYLE_EDGE = 1,         // sunken static edge
  STYLE_CENTER = 2,       // centred text
  STYLE_TABSTOP = 4,      // reached with Tab
  STYLE_GROUPSTART = 8,   // first radio button of a group
  STYLE_LEFTTEXT = 16     // check box text left-aligned, vertically centred
};

// Artwork a picture or icon control shows.
enum TArtwork { ART_NONE, ART_LOGO, ART_BANNER, ART_ARROW, ART_ICON };

// One control of a dialog resource, in dialog units.
struct TControlDef {
  int32_t id;  // -1 for controls without an id
  TControlKind kind;
  const char* text;  // as shown
  int32_t x, y, w, h;
  uint32_t style;
  TArtwork art;
};

// Control ids of the setup dialog.
enum : int32_t {
  ID_RUN = 1, ID_EXIT = 2, ID_HELP = 3000, ID_CLOSE = 3001, ID_FULLSCREEN = 3002,
  ID_DRIVERS = 3003, ID_RESOLUTIONS = 3004, ID_SOUND = 3005, ID_LOOPED = 3006, ID_MMX = 3007,
  ID_Q44 = 3008, ID_Q22 = 3009, ID_Q11 = 3010, ID_STEREO = 3016, ID_3D = 3017, ID_PRIORITY = 3019
};

// The setup dialog's controls (resource 3009) in template (and tab) order.
extern const TControlDef LAYOUT_SetupControls[];
extern const int LAYOUT_SetupControlCount;
// The About box's controls (resource 3008).
extern const TControlDef LAYOUT_AboutControls[];
extern const int LAYOUT_AboutControlCount;

// A control's rectangle in pixels.
struct TPixelRect {
  int32_t x, y, w, h;
};
// Converts a control's dialog-unit rectangle edge by edge.
TPixelRect LAYOUT_Pixels(const TControlDef& control);

// Size of the setup window in pixels.
constexpr int32_t LAYOUT_WINDOW_W = 620, LAYOUT_WINDOW_H = 257;

// True when the window pixel (x, y) belongs to the window shape: the panel
// (128, 7)-(620, 189) joined with the disc in (2, 7)-(254, 241), less the cut
// corner triangle and the 3-pixel strip on the right.
bool LAYOUT_InShape(int32_t x, int32_t y);
// One horizontal run of the shape: pixels x .. x + w - 1 of row y.
struct TShapeRun {
  int32_t x, y, w;
};
// The shape as runs, row by row, top to bottom.
std::vector<TShapeRun> LAYOUT_ShapeRuns();
