// The look meter: how a captured production looks to a viewer, frame by frame.
// It takes frames in order (and, where text is shown, the glow that drew the
// text) and measures per frame the brightness and contrast, the share of the
// picture near white and near black, whether anything moved, and the text's
// contrast against what lies behind it; over the whole capture the spans that
// are washed out, flat, frozen or black, and the flashes by the broadcast rule
// for photosensitive viewers.
//
// Brightness, contrast and the near-white and near-black shares use the luma
// of the frame's coded values (0.2126 R + 0.7152 G + 0.0722 B, 0 to 1). The
// flash rule and the text contrast use relative luminance (the coded values
// made linear, as the guidelines count it):
// - a transition is a change of a pixel's luminance by at least 0.1 in one
//   direction, from the last extreme of the opposite direction, where the
//   darker of the two states is below 0.8;
// - the picture makes a transition when at least a quarter of its pixels made
//   one in the same direction within the last tenth of a second, and the picture's
//   last transition went the other way;
// - a flash is a pair of opposing transitions; no more than three flashes may
//   fall in any one second (seven transitions within a second fail).
// Depends on: nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Figures of one frame.
struct LOOK_FrameFigures {
  float mean = 0;           // luma, 0 to 1
  float contrast = 0;       // standard deviation of the luma
  float nearWhite = 0;      // share of pixels with luma >= LOOK_NEAR_WHITE
  float nearBlack = 0;      // share of pixels with luma <= LOOK_NEAR_BLACK
  float changed = 0;        // share of pixels whose luma moved by more than 2/255 within LOOK_STILL_LAG seconds
  int transitions = 0;      // transitions the picture made in this frame (flash rule): 0, 1 or 2 (both ways at once)
  float textContrast = 0;   // contrast ratio of the text against what lies around it; 0 without text
};

constexpr float LOOK_NEAR_WHITE = 0.9f;
constexpr float LOOK_NEAR_BLACK = 0.06f;
constexpr float LOOK_FLAT = 0.08f;            // a frame whose contrast is below this is flat...
constexpr float LOOK_DARK = 0.1f;             // ...unless it is dark (a fade to or from black): mean below this
constexpr float LOOK_STILL = 0.005f;          // a frame with fewer changed pixels than this share is still
constexpr float LOOK_STILL_LAG = 0.1f;        // seconds back to the frame it is compared with
constexpr float LOOK_BLACK_FRAME = 0.98f;     // a frame with this share near black counts as black
constexpr float LOOK_FLASH_STEP = 0.1f;       // luminance change of a transition
constexpr float LOOK_FLASH_DARK = 0.8f;       // the darker state must lie below this
constexpr float LOOK_FLASH_AREA = 0.25f;      // share of the picture that must take part
constexpr float LOOK_FLASH_GATHER = 0.1f;     // seconds over which a transition's pixels are gathered
constexpr uint8_t LOOK_TEXT_CORE = 192;       // glow from which a pixel is a letter's core
constexpr uint8_t LOOK_TEXT_CLEAR = 64;       // glow below which a pixel shows what lies behind the text
constexpr int32_t LOOK_TEXT_RING = 3;         // pixels around a core searched for what lies behind
constexpr uint32_t LOOK_TEXT_MIN_PIXELS = 24; // fewer core pixels than this are no text

// A span of frames [first, end).
struct LOOK_Span {
  uint64_t first = 0, end = 0;
};

// The meter, fed one frame after the other.
struct LOOK_Meter {
  uint32_t fps = 60, width = 0, height = 0;
  std::vector<LOOK_FrameFigures> frames;
  // Per pixel: the last luma, the luminance extreme since the last transition
  // and the direction of that transition (+1 up, -1 down, 0 none yet; then
  // `low` and `high` hold the extremes seen).
  std::vector<float> low, high;
  std::vector<std::vector<uint8_t>> past;      // the lumas (0-255) of the last frames, LOOK_STILL_LAG seconds
  std::vector<int8_t> direction;
  std::vector<uint32_t> lastUp, lastDown;      // per pixel: 1 + the frame of its last transition each way (0 none)
  uint32_t pictureUp = 0, pictureDown = 0;     // 1 + the frame of the picture's last transition each way
  int lastTransition = 0;                      // the picture's last transition: +1, -1, 0 none
};

// The limits a production is held to.
struct LOOK_Limits {
  double washedOutSeconds = 0.5;    // longest span with more than half of the picture near white
  double flashesPerSecond = 3;      // most flashes in any one second
  double frozenSeconds = 1.0;       // longest frozen span (black frames left out)
  double flatSeconds = 2.0;         // longest flat span (dark frames left out)
  double textContrast = 4.5;        // least contrast of the text
  double textBelowSeconds = 0.0;    // time the text may spend below that contrast
};

// The figures of a span of the capture.
struct LOOK_Report {
  uint32_t fps = 60, width = 0, height = 0;
  uint64_t firstFrame = 0, endFrame = 0;
  double clockStart = 0;            // seconds of video at which the times written count from 0
  double meanBrightness = 0, meanContrast = 0;
  double nearWhiteSeconds = 0;      // frames with more than half of the picture near white
  double nearBlackSeconds = 0;      // frames with more than half of the picture near black
  LOOK_Span longestWashedOut;       // the longest run of such near-white frames
  double flatSeconds = 0;           // frames with contrast below LOOK_FLAT and a mean of LOOK_DARK or more
  LOOK_Span longestFlat;
  LOOK_Span longestFrozen;          // the longest run of still frames (black frames end a run)
  double frozenOverOneSecond = 0;   // time in still runs longer than a second
  int maxFlashesPerSecond = 0;      // most flashes in any one second
  uint64_t worstFlashFrame = 0;     // the first frame of that second
  double flashSecondsOverLimit = 0; // time covered by seconds that hold more than the limit's flashes
  uint64_t transitions = 0;
  double textSeconds = 0;           // frames with text
  double minTextContrast = 0;       // 0 when no text was seen
  uint64_t minTextFrame = 0;
  double textBelow45Seconds = 0, textBelow3Seconds = 0, textBelow2Seconds = 0;
  double SpanSeconds(const LOOK_Span& span) const { return double(span.end - span.first) / fps; }
};

// Prepares the meter for frames of width × height at fps frames per second.
void LOOK_Begin(LOOK_Meter* meter, uint32_t fps, uint32_t width, uint32_t height);
// Measures the next frame: width × height 0x00RRGGBB words, rows from the top.
// `glow`, when not null, is the glow buffer that drew text over this frame
// (one byte per pixel, rows of `glowPitch` bytes); the text's contrast is
// measured from it.
void LOOK_AddFrame(LOOK_Meter* meter, const uint32_t* pixels, const uint8_t* glow = nullptr, uint32_t glowPitch = 0);
// The figures over frames [first, end) of what was measured (end is limited to
// the frames measured).
LOOK_Report LOOK_Summarize(const LOOK_Meter& meter, uint64_t first, uint64_t end);
// Compares a report with the limits: true when it keeps every one; otherwise
// `why` names each limit broken with its figure.
bool LOOK_Check(const LOOK_Report& report, const LOOK_Limits& limits, std::string* why);
// The report as text: one "name value" line per figure (spans as seconds and
// their times), then "verdict pass" or "verdict fail" and the reasons.
std::string LOOK_FormatReport(const LOOK_Report& report, const LOOK_Limits& limits);

// One line per second of the span: its time, the mean brightness, the least
// contrast, the most of the picture near white, the least share of pixels that
// changed from frame to frame, the transitions and the least text contrast.
std::string LOOK_FormatSeconds(const LOOK_Meter& meter, const LOOK_Report& report, uint64_t meterFirst);

// The contrast ratio of two relative luminances, (lighter + 0.05) / (darker + 0.05).
double LOOK_ContrastRatio(double a, double b);
// Relative luminance of an 8-bit coded value (0 to 1).
float LOOK_Linear(uint8_t value);
