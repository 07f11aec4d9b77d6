// The FLTK front end of the setup dialog. FLTK is linked statically into the
// library and unloaded with it, so this module opens and closes the X display
// itself, never lets FLTK end the process, and gives back what FLTK changes in
// the process (X error handlers, locale, environment) before SETUP_Init returns.
#include "setup/dialog_window.h"

#include "setup/artwork.h"
#include "setup/layout.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <clocale>
#include <dlfcn.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFontSize = 10;  // pixels; stands in for the 8-point dialog font
constexpr int kSmallestFont = 7;  // labels never shrink below this
constexpr int kLabelMargin = 2;   // pixels between a label (or a box's mark) and its box's edge
constexpr int kFrame = 1;         // width of the thin sunken frame of edged controls

// What FLTK changes in the process while the dialog is open, to give back.
struct TSession {
  XErrorHandler errorHandler = nullptr;
  XIOErrorHandler ioErrorHandler = nullptr;
  std::string locale;
  bool schemeWasSet = false;
};
TSession session;

// FLTK allocates its display device and graphics driver when it is loaded and
// never frees them; they are freed at unload so that a load leaves nothing behind.
struct TFltkUnload {
  ~TFltkUnload() {
    Fl_Display_Device* device = Fl_Display_Device::display_device();
    delete device->driver();
    delete device;
  }
} fltkUnload;

// The X and font libraries keep caches (locale database, font configuration)
// in their own globals. Once the dialog has used them they stay loaded when
// the library is unloaded, so that those caches are not orphaned; the program
// opens the same libraries again for its own window right after.
void PinSystemLibraries() {
  for (const char* name : {"libX11.so.6", "libXext.so.6", "libXrender.so.1", "libXft.so.2",
                           "libfontconfig.so.1", "libXcursor.so.1", "libXfixes.so.3", "libXinerama.so.1"}) {
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// Opens the X display for FLTK; false (after a message) when there is none.
bool OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    std::fprintf(stderr, "tavolen: no display (DISPLAY is not set); the setup dialog is not shown\n");
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "tavolen: cannot open the display \"%s\"; the setup dialog is not shown\n", name);
    return false;
  }
  session.errorHandler = XSetErrorHandler(nullptr);
  XSetErrorHandler(session.errorHandler);
  session.ioErrorHandler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(session.ioErrorHandler);
  const char* locale = std::setlocale(LC_ALL, nullptr);
  session.locale = locale ? locale : "C";
  session.schemeWasSet = std::getenv("FLTK_SCHEME") != nullptr;
  PinSystemLibraries();
  fl_open_display(display);
  FL_NORMAL_SIZE = kFontSize;
  Fl::background(192, 192, 192);
  return true;
}

// Closes FLTK's display and restores what it changed in the process.
void CloseDisplay() {
  fl_close_display();
  XSetErrorHandler(session.errorHandler);
  XSetIOErrorHandler(session.ioErrorHandler);
  std::setlocale(LC_ALL, session.locale.c_str());
  if (!session.schemeWasSet) unsetenv("FLTK_SCHEME");
}

// Text as FLTK shows it literally: '&' and '@' are doubled.
std::string Literal(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '&' || *p == '@') out += *p;
    out += *p;
  }
  return out;
}

// Runs a modal window until it is hidden.
void RunModal(Fl_Window& window) {
  window.set_modal();
  window.show();
  while (window.shown()) Fl::wait();
}

// Places a window in the middle of the screen.
void CentreOnScreen(Fl_Window& window) {
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  window.position(sx + (sw - window.w()) / 2, sy + (sh - window.h()) / 2);
}

// Group box: a sunken frame with its title over the top line.
class GroupFrame : public Fl_Box {
 public:
  GroupFrame(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h, text) {}

 protected:
  void draw() override {
    fl_font(labelfont(), labelsize());
    const int textW = static_cast<int>(fl_width(label())), half = labelsize() / 2;
    draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
    fl_color(color());
    fl_rectf(x() + 6, y(), textW + 4, labelsize() + 2);
    fl_color(labelcolor());
    fl_draw(label(), x() + 8, y(), textW, labelsize() + 2, FL_ALIGN_LEFT);
  }
};

// A picture widget for one piece of artwork.
Fl_RGB_Image* MakeImage(TArtwork art) {
  const TArtImage* source = nullptr;
  switch (art) {
    case ART_LOGO: source = &ART_Logo; break;
    case ART_BANNER: source = &ART_Banner; break;
    case ART_ARROW: source = &ART_Arrow; break;
    case ART_ICON: source = &ART_Icon32; break;
    case ART_NONE: return nullptr;
  }
  return new Fl_RGB_Image(source->rgb, source->width, source->height, 3);
}

// A picture control at its bitmap's own size (an empty one at its place).
Fl_Widget* MakePicture(const TControlDef& def, const TPixelRect& r, std::vector<Fl_RGB_Image*>& images) {
  Fl_RGB_Image* image = MakeImage(def.art);
  if (!image) return new Fl_Box(FL_NO_BOX, r.x, r.y, r.w, r.h, nullptr);
  images.push_back(image);
  Fl_Widget* w = new Fl_Box(FL_NO_BOX, r.x, r.y, image->w(), image->h(), nullptr);
  w->image(image);
  return w;
}

// True when `text` at `size` pixels is at most `room` pixels wide, with one
// pixel to spare for glyphs whose ink reaches past their advance.
bool Fits(const char* text, int size, int room) {
  fl_font(FL_HELVETICA, size);
  return static_cast<int>(fl_width(text)) + 1 <= room;
}

// Room for the text of a check box or radio button at label size `size`: the
// frame and margin on the left, the mark (as wide as the label size), FLTK's
// two pixels before the text, and the margin and frame on the right.
int SwitchTextRoom(const TControlDef& def, int size) {
  return LAYOUT_Pixels(def).w - (kFrame + kLabelMargin + size + 2) - (kLabelMargin + kFrame);
}

// One label size for every check box and radio button of the setup dialog:
// the largest, up to the dialog font, at which each of their texts fits.
int SwitchLabelSize() {
  int size = kFontSize;
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& def = LAYOUT_SetupControls[i];
    if (def.kind != CTRL_CHECK && def.kind != CTRL_RADIO) continue;
    while (size > kSmallestFont && !Fits(def.text, size, SwitchTextRoom(def, size))) --size;
  }
  return size;
}

// Label size of an edged static text: the dialog font unless it does not fit
// inside the frame with the margin on both sides.
int StaticLabelSize(const TControlDef& def) {
  const int room = LAYOUT_Pixels(def).w - 2 * (kFrame + kLabelMargin);
  int size = kFontSize;
  while (size > kSmallestFont && !Fits(def.text, size, room)) --size;
  return size;
}

// The FLTK widget for one kind of control.
Fl_Widget* MakeWidget(const TControlDef& def, const TPixelRect& r, std::vector<Fl_RGB_Image*>& images) {
  switch (def.kind) {
    case CTRL_PICTURE:
    case CTRL_ICON: return MakePicture(def, r, images);
    case CTRL_BLACK: return new Fl_Box(FL_FLAT_BOX, r.x, r.y, r.w, r.h, nullptr);
    case CTRL_LABEL: return new Fl_Box(FL_NO_BOX, r.x, r.y, r.w, r.h, def.text);
    case CTRL_BUTTON:
    case CTRL_DEFAULT: return new Fl_Button(r.x, r.y, r.w, r.h, def.text);
    case CTRL_COMBO: return new Fl_Choice(r.x, r.y, r.w, LAYOUT_COMBO_HEIGHT);
    case CTRL_CHECK: return new Fl_Check_Button(r.x, r.y, r.w, r.h, def.text);
    case CTRL_RADIO: return new Fl_Round_Button(r.x, r.y, r.w, r.h, def.text);
    case CTRL_GROUP: return new GroupFrame(r.x, r.y, r.w, r.h, def.text);
  }
  return nullptr;
}

// Makes the widget of one control with its look; `images` keeps the pictures alive.
Fl_Widget* MakeControl(const TControlDef& def, std::vector<Fl_RGB_Image*>& images) {
  Fl_Widget* w = MakeWidget(def, LAYOUT_Pixels(def), images);
  const bool edge = def.style & STYLE_EDGE;
  switch (def.kind) {
    case CTRL_BLACK: w->color(FL_BLACK); break;
    case CTRL_LABEL:
      w->box(edge ? FL_THIN_DOWN_BOX : FL_NO_BOX);
      w->align((def.style & STYLE_CENTER) ? FL_ALIGN_CENTER : (FL_ALIGN_LEFT | FL_ALIGN_INSIDE));
      if (edge) w->labelsize(StaticLabelSize(def));
      break;
    case CTRL_DEFAULT: static_cast<Fl_Button*>(w)->shortcut(FL_Enter); break;
    case CTRL_BUTTON: w->box(edge ? FL_UP_BOX : FL_THIN_UP_BOX); break;
    case CTRL_COMBO: w->box(FL_DOWN_BOX); break;
    case CTRL_RADIO: w->type(FL_RADIO_BUTTON); break;
    default: break;
  }
  if ((def.kind == CTRL_CHECK || def.kind == CTRL_RADIO) && edge) w->box(FL_THIN_DOWN_BOX);
  if (def.kind == CTRL_CHECK || def.kind == CTRL_RADIO) w->labelsize(SwitchLabelSize());
  if (!(def.style & STYLE_TABSTOP)) w->clear_visible_focus();
  return w;
}

// The About box (resource 3008): keys of the program; OK or Esc closes it.
void ShowAbout(const Fl_Window& owner) {
  Fl_Double_Window about(LAYOUT_X(LAYOUT_ABOUT_W), LAYOUT_Y(LAYOUT_ABOUT_H), "About taVolen");
  std::vector<Fl_RGB_Image*> images;
  for (int i = 0; i < LAYOUT_AboutControlCount; ++i) {
    Fl_Widget* w = MakeControl(LAYOUT_AboutControls[i], images);
    if (LAYOUT_AboutControls[i].id == 1) w->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  }
  about.end();
  const Fl_RGB_Image small(ART_Icon16.rgb, ART_Icon16.width, ART_Icon16.height, 3);
  const Fl_RGB_Image big(ART_Icon32.rgb, ART_Icon32.width, ART_Icon32.height, 3);
  const Fl_RGB_Image* icons[] = {&small, &big};
  about.icons(icons, 2);  // the caption's icon
  about.size_range(about.w(), about.h(), about.w(), about.h());  // a fixed frame
  about.position(owner.x() + (owner.w() - about.w()) / 2, owner.y() + (owner.h() - about.h()) / 2);
  RunModal(about);
  about.clear();
  for (Fl_RGB_Image* image : images) delete image;
}

// Modal box with `text` and an OK button.
void MessageBox(const char* text) {
  fl_font(FL_HELVETICA, kFontSize);
  const std::string shown = Literal(text);
  const int width = static_cast<int>(fl_width(shown.c_str())) + 48;
  Fl_Double_Window box(width < 200 ? 200 : width, 96, "tavolen");
  Fl_Box message(FL_NO_BOX, 24, 16, box.w() - 48, 24, shown.c_str());
  Fl_Button ok(box.w() / 2 - 38, 56, 75, 23, "OK");
  ok.shortcut(FL_Enter);
  ok.callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  box.end();
  CentreOnScreen(box);
  RunModal(box);
}

// Applies the window shape (the panel with the disc) with the X Shape extension.
void ApplyShape(Fl_Window& window) {
  int eventBase, errorBase;
  if (!XShapeQueryExtension(fl_display, &eventBase, &errorBase)) return;
  std::vector<XRectangle> rects;
  for (const TShapeRun& run : LAYOUT_ShapeRuns()) {
    rects.push_back({static_cast<short>(run.x), static_cast<short>(run.y),
                     static_cast<unsigned short>(run.w), 1});
  }
  XShapeCombineRectangles(fl_display, fl_xid(&window), ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

// The setup dialog (resource 3009): borderless, shaped, dragged with the mouse.
class SetupWindow : public Fl_Double_Window {
 public:
  explicit SetupWindow(TSetupDialog& dialog);
  ~SetupWindow() override;
  bool accepted = false;
  // Gives the keyboard focus to the first tab stop ("X"), as dialogs start.
  void FocusFirstTabStop() { Control(ID_CLOSE)->take_focus(); }

 protected:
  void draw() override;
  int handle(int event) override;

 private:
  static void OnControl(Fl_Widget* widget, void* data);
  void Command(int id, Fl_Widget* widget);
  void Finish(bool run);
  void Build();
  void FillChoice(Fl_Choice* choice, std::vector<std::string>& labels,
                  std::vector<Fl_Menu_Item>& items, int value);
  void FillDrivers();
  void FillResolutions();
  void SetStates();
  Fl_Widget* Control(int id) const;

  TSetupDialog& dialog_;
  std::vector<Fl_RGB_Image*> images_;
  std::vector<std::pair<int, Fl_Widget*>> controls_;
  std::vector<std::string> driverLabels_, resolutionLabels_, priorityLabels_;
  std::vector<Fl_Menu_Item> driverItems_, resolutionItems_, priorityItems_;
};

// Builds the borderless dialog from the control table, in its start-up state,
// in the middle of the screen; closing it from outside counts as a cancel.
SetupWindow::SetupWindow(TSetupDialog& dialog)
    : Fl_Double_Window(LAYOUT_WINDOW_W, LAYOUT_WINDOW_H, "taVolen"), dialog_(dialog) {
  box(FL_NO_BOX);
  clear_border();
  Build();
  end();
  callback([](Fl_Widget* w, void*) { static_cast<SetupWindow*>(w)->Finish(false); });
  SetStates();
  CentreOnScreen(*this);
}

// The widgets go before the pictures they show.
SetupWindow::~SetupWindow() {
  clear();
  for (Fl_RGB_Image* image : images_) delete image;
}

// Pixel rectangle around the radio buttons that start at control `first`.
TPixelRect RadioGroupRect(int first) {
  TPixelRect r = LAYOUT_Pixels(LAYOUT_SetupControls[first]);
  int right = r.x + r.w, bottom = r.y + r.h;
  for (int i = first + 1; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& def = LAYOUT_SetupControls[i];
    if (def.kind != CTRL_RADIO || (def.style & STYLE_GROUPSTART)) break;
    const TPixelRect p = LAYOUT_Pixels(def);
    right = std::max(right, p.x + p.w);
    bottom = std::max(bottom, p.y + p.h);
  }
  return {r.x, r.y, right - r.x, bottom - r.y};
}

// Makes every control in template order; each radio group gets its own
// FLTK group so that its buttons exclude each other.
void SetupWindow::Build() {
  Fl_Group* radios = nullptr;
  for (int i = 0; i < LAYOUT_SetupControlCount; ++i) {
    const TControlDef& def = LAYOUT_SetupControls[i];
    const bool startsGroup = def.kind == CTRL_RADIO && (def.style & STYLE_GROUPSTART);
    if (radios && (def.kind != CTRL_RADIO || startsGroup)) radios->end(), radios = nullptr;
    if (startsGroup) {
      const TPixelRect r = RadioGroupRect(i);
      radios = new Fl_Group(r.x, r.y, r.w, r.h);
    }
    Fl_Widget* w = MakeControl(def, images_);
    if (def.id < 0) continue;
    w->callback(OnControl, reinterpret_cast<void*>(static_cast<intptr_t>(def.id)));
    if (def.kind == CTRL_COMBO) static_cast<Fl_Choice*>(w)->when(FL_WHEN_RELEASE_ALWAYS);
    controls_.emplace_back(def.id, w);
  }
  if (radios) radios->end();
}

// The widget of a control id (every id of the table has one).
Fl_Widget* SetupWindow::Control(int id) const {
  for (const auto& [controlId, widget] : controls_) {
    if (controlId == id) return widget;
  }
  return nullptr;
}

// Start-up states of the controls from the dialog state.
void SetupWindow::SetStates() {
  static const int switchIds[4] = {ID_FULLSCREEN, ID_LOOPED, ID_SOUND, ID_MMX};
  for (int i = 0; i < 4; ++i) static_cast<Fl_Button*>(Control(switchIds[i]))->value(dialog_.switches[i]);
  if (!dialog_.mmxEnabled) Control(ID_MMX)->deactivate();
  static_cast<Fl_Button*>(Control(ID_STEREO))->value(dialog_.stereo);
  static_cast<Fl_Button*>(Control(ID_3D))->value(dialog_.threeD);
  static_cast<Fl_Button*>(Control(ID_Q44 + dialog_.qualityIndex))->setonly();
  priorityLabels_.assign(SETUP_PriorityNames, SETUP_PriorityNames + SETUP_PRIORITY_COUNT);
  FillChoice(static_cast<Fl_Choice*>(Control(ID_PRIORITY)), priorityLabels_, priorityItems_,
             dialog_.priority);
  if (SETUPDLG_DriverCount(dialog_) == 0) return;
  FillDrivers();
  FillResolutions();
}

// Gives a drop-down list these items and selects `value`.
void SetupWindow::FillChoice(Fl_Choice* choice, std::vector<std::string>& labels,
                             std::vector<Fl_Menu_Item>& items, int value) {
  items.assign(labels.size() + 1, Fl_Menu_Item{});
  for (size_t i = 0; i < labels.size(); ++i) items[i].label(labels[i].c_str());
  choice->menu(items.data());
  if (value >= 0 && value < static_cast<int>(labels.size())) choice->value(value);
  choice->redraw();
}

// The driver list shows every description.
void SetupWindow::FillDrivers() {
  driverLabels_.clear();
  for (int i = 0; i < SETUPDLG_DriverCount(dialog_); ++i) {
    driverLabels_.push_back(Literal(dialog_.drivers[i].description));
  }
  FillChoice(static_cast<Fl_Choice*>(Control(ID_DRIVERS)), driverLabels_, driverItems_, dialog_.driver);
}

// The mode list shows the selected driver's modes with the selected one.
void SetupWindow::FillResolutions() {
  const TSetupDriver& drv = dialog_.drivers[dialog_.driver];
  resolutionLabels_.clear();
  for (int i = 0; i < drv.count; ++i) resolutionLabels_.push_back(Literal(drv.texts[i]));
  FillChoice(static_cast<Fl_Choice*>(Control(ID_RESOLUTIONS)), resolutionLabels_, resolutionItems_,
             dialog_.resolution);
}

// Callback of every control with an id; the id travels as callback data.
void SetupWindow::OnControl(Fl_Widget* widget, void* data) {
  static_cast<SetupWindow*>(widget->window())->Command(static_cast<int>(reinterpret_cast<intptr_t>(data)), widget);
}

// Handles a control's event as the dialog's command handlers do.
void SetupWindow::Command(int id, Fl_Widget* widget) {
  const int value = (id == ID_DRIVERS || id == ID_RESOLUTIONS || id == ID_PRIORITY)
                        ? static_cast<Fl_Choice*>(widget)->value()
                        : static_cast<Fl_Button*>(widget)->value();
  switch (id) {
    case ID_RUN: Finish(true); break;
    case ID_EXIT:
    case ID_CLOSE: Finish(false); break;
    case ID_HELP: ShowAbout(*this); break;
    case ID_DRIVERS: SETUPDLG_SelectDriver(dialog_, value), FillResolutions(); break;
    case ID_RESOLUTIONS: SETUPDLG_SelectResolution(dialog_, value); break;
    case ID_PRIORITY: SETUPDLG_SelectPriority(dialog_, value); break;
    case ID_FULLSCREEN: SETUPDLG_SetSwitch(dialog_, SWITCH_FULLSCREEN, value); break;
    case ID_LOOPED: SETUPDLG_SetSwitch(dialog_, SWITCH_LOOPED, value); break;
    case ID_SOUND: SETUPDLG_SetSwitch(dialog_, SWITCH_SOUND, value); break;
    case ID_MMX: SETUPDLG_SetSwitch(dialog_, SWITCH_MMX, value); break;
    case ID_STEREO: SETUPDLG_SetStereo(dialog_, value); break;
    case ID_3D: SETUPDLG_SetThreeD(dialog_, value); break;
    case ID_Q44:
    case ID_Q22:
    case ID_Q11: SETUPDLG_SelectQuality(dialog_, id - ID_Q44); break;
  }
}

// Ends the modal loop with RUN (true) or a cancel.
void SetupWindow::Finish(bool run) {
  accepted = run;
  hide();
}

// Background: grey with the panel's bottom and right edges as black lines.
void SetupWindow::draw() {
  fl_rectf(0, 0, 650, 300, 204, 204, 204);
  fl_color(FL_BLACK);
  fl_line(240, 188, 649, 188);
  fl_line(616, 1, 616, 187);
  draw_children();
}

// A press on the dialog itself (not on a control) starts a drag; the window
// follows the mouse until the button is released.
int SetupWindow::handle(int event) {
  int dx = 0, dy = 0;
  switch (event) {
    case FL_PUSH:
      if (Fl_Double_Window::handle(event)) return 1;
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      SETUPDLG_DragStart(dialog_, Fl::event_x_root(), Fl::event_y_root());
      return 1;
    case FL_DRAG:
      if (!SETUPDLG_DragMove(dialog_, Fl::event_x_root(), Fl::event_y_root(), &dx, &dy)) break;
      position(x() + dx, y() + dy);
      return 1;
    case FL_RELEASE:
      if (!dialog_.dragging) break;
      SETUPDLG_DragEnd(dialog_);
      return 1;
  }
  return Fl_Double_Window::handle(event);
}

// Shows the dialog and waits until RUN, EXIT, "X" or Esc ends it.
bool RunDialog(TSetupDialog& dialog) {
  SETUPDLG_StartUp(dialog);
  SetupWindow window(dialog);
  window.set_modal();
  window.show();
  window.FocusFirstTabStop();
  ApplyShape(window);
  while (window.shown()) Fl::wait();
  return window.accepted;
}

}  // namespace

const TSetupFrontend SETUPWIN_Frontend = {OpenDisplay, MessageBox, RunDialog, CloseDisplay};
