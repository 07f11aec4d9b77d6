// Per-entry profile.
#include "profile/entry_profile.h"
#include "guio/seek.h"
#include "guio/timeline.h"
#include "profile/timeline_overlay.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/ddraw_result.h"
#include "runtime/log.h"
#include "platform/clock.h"
#include "platform/display.h"

#include <cstdio>

namespace {

// Times the calls of timeline entries and draws the result as a table. While listening is on,
// Observe is told of the start and end of a call and adds the time between to that entry's row.
// PROFILE_EntriesNextFrame hands the rows over and starts empty ones, so it has to be called once
// a frame for the figures to mean one frame. Painting uses only the figures passed in.
constexpr uint32_t kPanel = 0x000000, kPen = 0x808080, kText = 0xFFFFFF, kBar = 0x00C0FF;  // COLORREFs
constexpr int32_t kRow = 14, kMargin = 4, kBarWidth = 80;

// The one call being timed; a new start replaces it.
struct Pending {
  const GUIO_Entry* entry;
  uint64_t begin;
};

// keys[i] and figures[i] describe the same entry, so both must grow and be emptied together.
struct EntryProfile {
  bool on = false;
  Pending pending{nullptr, 0};
  std::vector<const GUIO_Entry*> keys;  // the entries of this frame, in order of first call
  std::vector<PROFILE_EntryFigure> figures;
};
EntryProfile g;

double Microseconds(uint64_t ticks) {
  uint64_t frequency = SYS_RealClock().perfFrequency();
  return frequency ? static_cast<double>(ticks) * 1e6 / static_cast<double>(frequency) : 0.0;
}

void Observe(const GUIO_Entry* entry, bool done) {
  // Read before any bookkeeping, so that the search below is not charged to the entry.
  uint64_t stamp = SYS_RealClock().perfCounter();
  if (!done) {
    g.pending = Pending{entry, stamp};
    return;
  }
  // An end without its start is dropped, as when listening began in the middle of the call.
  if (g.pending.entry != entry) return;
  double spent = Microseconds(stamp - g.pending.begin);
  g.pending.entry = nullptr;
  for (size_t i = 0; i < g.keys.size(); ++i) {
    // Matched by address, so two entries with the same label keep separate rows.
    if (g.keys[i] != entry) continue;
    g.figures[i].calls += 1;
    g.figures[i].microseconds += spent;
    return;
  }
  g.keys.push_back(entry);
  g.figures.push_back(
      PROFILE_EntryFigure{PROFILE_EntryLabel(GUIO_NameOf(entry->callback), entry->start), 1, spent});
}

}  // namespace

void PROFILE_EntriesListen(bool on) {
  // Stopping clears too: figures not yet collected are lost.
  g = {};
  g.on = on;
  GUIO_SetCallObserver(on ? Observe : nullptr);
}

std::vector<PROFILE_EntryFigure> PROFILE_EntriesNextFrame() {
  std::vector<PROFILE_EntryFigure> figures;
  figures.swap(g.figures);
  g.keys.clear();
  return figures;
}

std::string PROFILE_EntryLabel(const char* name, int32_t startMilliseconds) {
  char label[300];
  // The sign is written apart because -500 / 1000 is 0 and would lose it: -500 gives "-0.500",
  // 12345 gives "12.345".
  std::snprintf(label, sizeof(label), "%s@%s%d.%03d", name ? name : "", startMilliseconds < 0 ? "-" : "",
                (startMilliseconds < 0 ? -startMilliseconds : startMilliseconds) / 1000,
                (startMilliseconds < 0 ? -startMilliseconds : startMilliseconds) % 1000);
  return label;
}

void PROFILE_PaintEntries(const std::vector<PROFILE_EntryFigure>& figures, double scaleMicroseconds) {
  if (!VIDEO_Primary || figures.empty()) return;
  DD_DC* dc = nullptr;
  if (DD_GetDC(VIDEO_Primary, &dc) != DD_OK) return;
  double total = 0.0;
  for (const PROFILE_EntryFigure& f : figures) total += f.microseconds;
  // The scale is never below this frame's total, so the bars together fit in kBarWidth. With a
  // scale of 2000 and a total of 4000, an entry of 1000 gets 20 of the 80 pixels.
  if (scaleMicroseconds < total) scaleMicroseconds = total;
  // One row more for the total.
  int32_t rows = static_cast<int32_t>(figures.size()) + 1;
  int32_t originX = 0, originY = 0;
  OVERLAY_Origin(&originX, &originY);
  int32_t x0 = originX + kMargin, y0 = originY + 24, width = static_cast<int32_t>(VIDEO_FrameWidth) - 2 * kMargin;
  DD_DCRectangle(dc, x0, y0, x0 + width, y0 + rows * kRow + 4, static_cast<int32_t>(kPen), static_cast<int32_t>(kPanel));
  char text[320];
  int32_t y = y0 + 2;
  for (const PROFILE_EntryFigure& f : figures) {
    int32_t bar = scaleMicroseconds > 0.0 ? static_cast<int32_t>(f.microseconds / scaleMicroseconds * kBarWidth) : 0;
    DD_DCFillRect(dc, x0 + 2, y + 3, x0 + 2 + bar, y + kRow - 3, kBar);
    std::snprintf(text, sizeof(text), "%6.0f us  %s", f.microseconds, f.entry.c_str());
    DD_DCSetTextColor(dc, kText);
    DD_DCTextOut(dc, x0 + kBarWidth + 6, y, text);
    y += kRow;
  }
  std::snprintf(text, sizeof(text), "%6.0f us  all entries", total);
  DD_DCTextOut(dc, x0 + kBarWidth + 6, y, text);
  DD_ReleaseDC(VIDEO_Primary, dc);
}
