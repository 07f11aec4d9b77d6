// Per-entry profile: the time of every call of a timeline entry's routine,
// charged to that entry, frame by frame, measured on the real clock (so that
// a capture on its frame clock still sees how long the drawing took). The edit
// mode shows the figures with F8; `capture --profile` writes them as CSV.
// Depends on: guio (timeline, seek), video (primary surface), platform (clock, display).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One entry's share of one frame.
struct PROFILE_EntryFigure {
  std::string entry;      // "NAME@START": the public function and its start in seconds
  uint32_t calls;         // calls in the frame (actions and sequences: usually 1)
  double microseconds;    // summed over the calls
};

// Starts (true) or stops listening to the timeline's calls; starting clears
// the figures. Called by the edit mode's F8 and by the capture.
void PROFILE_EntriesListen(bool on);
// The figures gathered since the last PROFILE_EntriesNextFrame, in order of
// the first call; then a new frame begins.
std::vector<PROFILE_EntryFigure> PROFILE_EntriesNextFrame();
// The entry's label as the figures write it: "NAME@START" (start in seconds, 3 decimals).
std::string PROFILE_EntryLabel(const char* name, int32_t startMilliseconds);
// Paints the figures over the screen (primary surface) as a table with bars
// scaled to the largest frame total seen (`scaleMicroseconds`). The edit mode
// calls it after each presentation while F8 is on; tests with fixed figures.
void PROFILE_PaintEntries(const std::vector<PROFILE_EntryFigure>& figures, double scaleMicroseconds);
