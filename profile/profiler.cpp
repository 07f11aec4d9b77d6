// Cycle-counting profiler with a GDI-style overlay on the primary surface.
#include "profile/profiler.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

// Times numbered sections of a frame in counter ticks and paints them as a bar with a legend.
// PROFILE_BeginFrame clears the sums, pairs of PROFILE_Begin and PROFILE_End add to them,
// PROFILE_EndFrame fixes the length of the frame, and PROFILE_Paint draws from the result, so the
// calls must come in that order. All of them work on PROFILE_State, which remembers a single
// current section; pairs therefore cannot be nested.
ProfileState PROFILE_State{};

namespace {

constexpr uint32_t kOverheadRuns = 10000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kTotalColour = 0x7F0000;

// The low 32 bits are enough for differences: unsigned subtraction stays right across a wrap as
// long as the span is below 2^32 ticks.
uint32_t Stamp() { return static_cast<uint32_t>(SYS_ReadTimeStamp()); }

void CopyName(ProfileSection& section, const char* name) {
  std::snprintf(section.name, sizeof(section.name), "%s", name ? name : "");
}

// Text with a white outline: four white copies around, then the centre copy.
void OutlinedText(DD_DC* dc, int32_t x, int32_t y, const char* text, uint32_t centreColour) {
  DD_DCSetTextColor(dc, kWhite);
  DD_DCTextOut(dc, x - 1, y + 1, text);
  DD_DCTextOut(dc, x - 1, y - 1, text);
  DD_DCTextOut(dc, x + 1, y + 1, text);
  DD_DCTextOut(dc, x + 1, y - 1, text);
  DD_DCSetTextColor(dc, centreColour);
  DD_DCTextOut(dc, x, y, text);
}

// The bar part and legend row of every section called in the frame; returns the
// summed percentage.
float PaintSections(DD_DC* dc, int32_t x0, int32_t y0, float percentFactor, float pixelFactor) {
  ProfileState& p = PROFILE_State;
  float x = static_cast<float>(x0), y = static_cast<float>(y0 + 30), total = 0.0f;
  char text[300];
  for (uint32_t i = 0; i < p.count; ++i) {
    const ProfileSection& s = p.sections[i];
    if (s.calls == 0) continue;
    // The cost of the timing itself comes off before the sum is averaged over the calls, so the
    // bar part stands for one call. A total of 1200 in 4 calls with an overhead of 50 gives (1200
    // - 200) / 4 = 250.
    float a = static_cast<float>(s.total - s.calls * p.overhead) / static_cast<float>(s.calls);
    DD_DCFillRect(dc, static_cast<int32_t>(x), y0 + 1, static_cast<int32_t>(x + a * pixelFactor), y0 + 19, s.colour);
    x += a * pixelFactor;
    int32_t row = static_cast<int32_t>(y);
    DD_DCRectangle(dc, x0 + 2, row, x0 + 18, row + 16, kBlack, static_cast<int32_t>(s.colour));
    float percent = a * percentFactor;
    std::snprintf(text, sizeof(text), "%s [T:%i] [%3.2f%%]", s.name, static_cast<int>(a), percent);
    OutlinedText(dc, x0 + 21, row, text, kBlack);
    total += percent;
    y += 16.0f;
  }
  std::snprintf(text, sizeof(text), "[Total: %3.2f%%]", total);
  OutlinedText(dc, x0 + 21, static_cast<int32_t>(y), text, kTotalColour);
  return total;
}

}  // namespace

void PROFILE_Init(uint32_t count, bool on) {
  ProfileState& p = PROFILE_State;
  LOG_Message("Initializing Profile");
  p.sections = count ? static_cast<ProfileSection*>(GetMem(count * sizeof(ProfileSection))) : nullptr;
  // Without sections the count is 0, so the index tests turn the section calls into no-ops.
  p.count = p.sections ? count : 0;
  for (uint32_t i = 0; i < p.count; ++i) {
    p.sections[i] = ProfileSection{};
  }
  // PROFILE_Begin and PROFILE_End return early while profiling is off, so it is on for the
  // measurement and gets the wanted value afterwards.
  GBL_ShowProfile = true;
  p.frameOpen = true;
  p.frameStart = Stamp();
  for (uint32_t i = 0; i < kOverheadRuns; ++i) {
    PROFILE_Begin(0);
    PROFILE_End();
  }
  p.frameEnd = Stamp();
  GBL_ShowProfile = on;
  p.frameOpen = false;
  // Section 0 served as the scratch section: a total of 400000 ticks over the 10000 runs gives 40,
  // plus 3 makes an overhead of 43.
  p.overhead = (p.count ? p.sections[0].total / kOverheadRuns : 0) + 3;
  for (uint32_t i = 0; i < p.count; ++i) CopyName(p.sections[i], "Undefined!");
}

void PROFILE_Close() {
  ProfileState& p = PROFILE_State;
  LOG_Message("Closing Profile");
  if (p.sections) FreeMem(p.sections);
  p.sections = nullptr;
  p.count = 0;
}

void PROFILE_SetSection(uint32_t index, const char* name, uint32_t colour) {
  ProfileState& p = PROFILE_State;
  if (index >= p.count) return;
  CopyName(p.sections[index], name);
  p.sections[index].colour = colour;
}

void PROFILE_BeginFrame() {
  ProfileState& p = PROFILE_State;
  if (!GBL_ShowProfile) return;
  for (uint32_t i = 0; i < p.count; ++i) {
    p.sections[i].total = 0;
    p.sections[i].calls = 0;
  }
  p.frameOpen = true;
  p.frameStart = Stamp();
}

void PROFILE_EndFrame() {
  if (GBL_ShowProfile) PROFILE_State.frameEnd = Stamp();
}

void PROFILE_Begin(uint32_t index) {
  ProfileState& p = PROFILE_State;
  if (!GBL_ShowProfile || index >= p.count) return;
  // PROFILE_End takes no index and closes the section noted here.
  p.current = index;
  p.sections[index].begin = Stamp();
}

void PROFILE_End() {
  ProfileState& p = PROFILE_State;
  if (!GBL_ShowProfile || p.current >= p.count) return;
  ProfileSection& s = p.sections[p.current];
  s.end = Stamp();
  s.total += s.end - s.begin;
  ++s.calls;
}

void PROFILE_Paint() {
  ProfileState& p = PROFILE_State;
  if (!GBL_ShowProfile || !p.frameOpen) return;
  // A frame is painted at most once; another paint needs PROFILE_BeginFrame first.
  p.frameOpen = false;
  if (SYS_IsWindowMinimised() || !VIDEO_Primary) return;
  SYS_Rect area;
  SYS_GetWindowRect(&area);
  if (VIDEO_Windowed) {
    area.left += 3;
    area.top += 23;
    area.right -= 3;
  }
  int32_t x0 = area.left, y0 = area.top, w = area.right - area.left;
  uint32_t time = p.frameEnd - p.frameStart;
  // The overhead comes off the frame as it does off the sections, so that the percentages compare
  // like with like.
  for (uint32_t i = 0; i < p.count; ++i) time -= p.sections[i].calls * p.overhead;
  p.frameTime = time;
  // A frame of no measurable length has no bar.
  float percentFactor = time ? 100.0f / static_cast<float>(time) : 0.0f;
  // The full width stands for the whole frame. With w 640 and time 320000 a tick is 0.002 pixels,
  // so an average of 80000 ticks fills 160 pixels and reads 25 percent.
  float pixelFactor = time ? static_cast<float>(w) / static_cast<float>(time) : 0.0f;
  DD_DC* dc = nullptr;
  VIDEO_LastResult = DD_GetDC(VIDEO_Primary, &dc);
  // A lost surface ends the paint without a log line, because the test stops before LOG_VideoError
  // is called.
  if (VIDEO_LastResult == DDERR_SURFACELOST || LOG_VideoError("Getting DC in PROFILE_Paint")) return;
  DD_DCRectangle(dc, x0, y0, x0 + w, y0 + 20, kBlack, DD_NO_COLOUR);
  PaintSections(dc, x0, y0, percentFactor, pixelFactor);
  VIDEO_LastResult = DD_ReleaseDC(VIDEO_Primary, dc);
  if (VIDEO_LastResult != DDERR_SURFACELOST) LOG_VideoError("Releasing DC in PROFILE_Paint");
}
