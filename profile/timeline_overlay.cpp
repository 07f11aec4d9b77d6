// Timeline and error overlays.
#include "profile/timeline_overlay.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "runtime/settings.h"
#include "platform/display.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>

namespace {

// COLORREFs (0x00BBGGRR).
constexpr uint32_t kPanel = 0x202020, kGrid = 0x505050, kText = 0xFFFFFF, kIdle = 0x707070;
constexpr uint32_t kRunning = 0x30C060, kNow = 0x3030FF, kErrorPanel = 0x1010A0;
constexpr int32_t kLine = 14, kLabelWidth = 34, kRowHeight = 16;

struct Canvas {
  DD_DC* dc = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// On true the caller holds the device context of the primary surface and must give it back with
// DD_ReleaseDC; on false the painters return without releasing.
bool Open(Canvas* canvas) {
  if (!VIDEO_Primary || SYS_IsWindowMinimised()) return false;
  OVERLAY_Origin(&canvas->x, &canvas->y);
  canvas->width = static_cast<int32_t>(VIDEO_FrameWidth);
  canvas->height = static_cast<int32_t>(VIDEO_FrameHeight);
  return DD_GetDC(VIDEO_Primary, &canvas->dc) == DD_OK;
}

// Takes coordinates relative to the frame's corner, as Fill does, and adds the origin that Open
// found on the screen.
void Text(const Canvas& c, int32_t x, int32_t y, uint32_t colour, const char* text) {
  DD_DCSetTextColor(c.dc, colour);
  DD_DCTextOut(c.dc, c.x + x, c.y + y, text);
}

void Fill(const Canvas& c, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  DD_DCFillRect(c.dc, c.x + left, c.y + top, c.x + right, c.y + bottom, colour);
}

// x of a time on the overlay's time axis.
int32_t AxisX(const OVERLAY_Timeline& t, int32_t left, int32_t width, int64_t milliseconds) {
  // The current time lies in the middle of the axis. With now 20000, a span of 16000, left 34 and
  // width 604, the axis starts at 12000, and 24000 falls on 34 + 12000 * 604 / 16000 = 487.
  int64_t from = static_cast<int64_t>(t.now) - t.spanMilliseconds / 2;
  int64_t x = left + (milliseconds - from) * width / std::max(1, t.spanMilliseconds);
  // Times outside the span are pinned to the ends of the axis, which cuts bars that reach beyond
  // it.
  return static_cast<int32_t>(std::clamp<int64_t>(x, left, left + width));
}

}  // namespace

void OVERLAY_Origin(int32_t* x, int32_t* y) {
  SYS_Rect window;
  SYS_GetWindowRect(&window);
  *x = window.left + (VIDEO_Windowed ? 3 : 0);
  *y = window.top + (VIDEO_Windowed ? 23 : 0);
}

void OVERLAY_PaintTimeline(const OVERLAY_Timeline& t) {
  Canvas c;
  if (!Open(&c)) return;
  int32_t rows = static_cast<int32_t>(t.rowLabels.size());
  // The header line, the rows and their gaps: three rows take 14 + 4 + 48 + 2 = 68 pixels.
  int32_t height = kLine + 4 + rows * kRowHeight + 2;
  int32_t top = std::max(0, c.height - height);
  Fill(c, 0, top, c.width, c.height, kPanel);
  char header[160];
  // The sign is printed apart, because -500 ms has 0 whole seconds and would lose its minus; it
  // reads -0.500 s this way.
  int32_t ms = t.now < 0 ? -t.now : t.now;
  char music[32] = "no module";
  if (t.order >= 0) std::snprintf(music, sizeof(music), "order %d:%d", t.order, t.row);
  std::snprintf(header, sizeof(header), "%s%d.%03d s   bar %d:%d   %s   %s", t.now < 0 ? "-" : "", ms / 1000, ms % 1000,
                t.bar, t.beat, music, t.paused ? "paused" : "playing");
  Text(c, 4, top + 1, kText, header);
  int32_t axisLeft = kLabelWidth, axisWidth = c.width - kLabelWidth - 2;
  int32_t rowsTop = top + kLine + 4;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t y = rowsTop + r * kRowHeight;
    Fill(c, axisLeft, y + kRowHeight - 1, axisLeft + axisWidth, y + kRowHeight, kGrid);
    Text(c, 2, y, kIdle, t.rowLabels[static_cast<size_t>(r)].c_str());
  }
  for (const OVERLAY_Bar& b : t.bars) {
    // A bar without a matching row label would be painted outside the rows.
    if (b.row < 0 || b.row >= rows) continue;
    int32_t left = AxisX(t, axisLeft, axisWidth, b.start), right = AxisX(t, axisLeft, axisWidth, b.end);
    // A bar too short for the scale, or pinned whole to one end, still gets a pixel.
    if (right <= left) right = left + 1;
    int32_t y = rowsTop + b.row * kRowHeight;
    Fill(c, left, y + 2, right, y + kRowHeight - 2, b.running ? kRunning : kIdle);
    if (!b.running) continue;
    char label[300];
    std::snprintf(label, sizeof(label), "%s %.2f", b.name.c_str(), b.fraction);
    Text(c, std::max(left, axisLeft) + 2, y + 1, kText, label);
  }
  // Painted after the bars so that the mark stays visible across them.
  int32_t nowX = AxisX(t, axisLeft, axisWidth, t.now);
  Fill(c, nowX, rowsTop, nowX + 1, c.height, kNow);
  DD_ReleaseDC(VIDEO_Primary, c.dc);
}

void OVERLAY_PaintError(const std::string& text) {
  Canvas c;
  // The empty text is tested first, so no device context is taken that would need releasing.
  if (text.empty() || !Open(&c)) return;
  std::vector<std::string> lines;
  size_t from = 0;
  // A position equal to the size still makes a line, so a text ending in a newline gives an empty
  // last line. Lines after the sixth are dropped.
  while (from <= text.size() && lines.size() < 6) {
    size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  int32_t height = static_cast<int32_t>(lines.size()) * kLine + 6;
  Fill(c, 0, 0, c.width, height, kErrorPanel);
  for (size_t i = 0; i < lines.size(); ++i) Text(c, 4, 3 + static_cast<int32_t>(i) * kLine, kText, lines[i].c_str());
  DD_ReleaseDC(VIDEO_Primary, c.dc);
}
