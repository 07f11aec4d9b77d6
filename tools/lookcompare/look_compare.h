// Comparing two captures of the production section by section: the same
// production captured at two frame sizes (400 x 300 against 1920 x 1080, say)
// should look alike in every section: about as bright, about as much of the
// picture near black. The figures per frame, their means per section (the
// base sequences of the script, as `guio dump` lists them, plus the loading
// screens before the timeline) and the verdict.
// Depends on: the standard library only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A level below which a pixel counts as near black, and above which near
// white (luma 0..1, Rec. 709 weights on the stored values).
constexpr double LOOKCMP_NEAR_BLACK = 0.0625;
constexpr double LOOKCMP_NEAR_WHITE = 0.9;
// The verdict's limits: mean brightness within these ratios of the reference,
// the near-black share within this many points (of 100).
constexpr double LOOKCMP_MIN_RATIO = 0.8, LOOKCMP_MAX_RATIO = 1.25;
constexpr double LOOKCMP_MAX_BLACK_POINTS = 10.0;
// Means this dark on both sides (black frames, a fade's darkest) are alike whatever their ratio.
constexpr double LOOKCMP_DARK = 0.002;

struct LOOKCMP_Frame {
  double mean = 0;       // luma 0..1
  double nearBlack = 0;  // share 0..1
  double nearWhite = 0;  // share 0..1
};

// The figures of one frame of width × height RGB bytes, row by row.
LOOKCMP_Frame LOOKCMP_Measure(const uint8_t* rgb, uint32_t width, uint32_t height);

// A section of the production: [start, end) in seconds of video.
struct LOOKCMP_Section {
  std::string name;
  double start = 0, end = 0;
};

// The sections of a `guio dump` listing whose timeline started at `timelineStart`
// seconds of video: "loading" before it, then one per base sequence.
std::vector<LOOKCMP_Section> LOOKCMP_Sections(const std::string& dump, double timelineStart);

// One section's figures on both sides and the verdict.
struct LOOKCMP_Row {
  LOOKCMP_Section section;
  int frames = 0;
  LOOKCMP_Frame reference, candidate;  // means over the section's frames
  double ratio = 1;                    // candidate mean / reference mean
  double blackPoints = 0;              // candidate near-black share - reference's, in points
  bool pass = true;
};

// The rows of every section that holds frames; frame k of both captures lies
// at k / fps seconds. Frames missing on either side are left out.
std::vector<LOOKCMP_Row> LOOKCMP_Compare(const std::vector<LOOKCMP_Section>& sections,
                                         const std::vector<LOOKCMP_Frame>& reference,
                                         const std::vector<LOOKCMP_Frame>& candidate, double fps);
