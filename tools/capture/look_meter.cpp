// The look meter (see look_meter.h).
#include "tools/capture/look_meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The sRGB decoding of all 256 coded values, worked out once so that the per-pixel loops look a
// value up instead of calling std::pow.
struct Tables {
  std::array<float, 256> linear{};
  Tables() {
    for (int v = 0; v < 256; ++v) {
      double c = v / 255.0;
      // The sRGB curve is a straight line near black and a power above it: 10 / 255 = 0.039 is
      // divided by 12.92, 11 / 255 = 0.043 takes the power.
      linear[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
};
const Tables& TheTables() {
  // Built on the first call; later calls return the same table.
  static const Tables tables;
  return tables;
}

// Weighs the coded values as they are, without making them linear. The weights add up to 1, so
// white gives 1, and the top byte of the word is ignored.
inline float Luma(uint32_t p) {
  return (0.2126f * ((p >> 16) & 255) + 0.7152f * ((p >> 8) & 255) + 0.0722f * (p & 255)) / 255.0f;
}

inline float Luminance(uint32_t p) {
  const auto& lin = TheTables().linear;
  return 0.2126f * lin[(p >> 16) & 255] + 0.7152f * lin[(p >> 8) & 255] + 0.0722f * lin[p & 255];
}

bool IsBlack(const LOOK_FrameFigures& f) { return f.nearBlack >= LOOK_BLACK_FRAME; }
// A flat slab: little contrast in a picture that is not dark (fades to black are not slabs).
bool IsFlat(const LOOK_FrameFigures& f) { return f.contrast < LOOK_FLAT && f.mean >= LOOK_DARK; }

// Per pixel flash tracking: +1 for an upward transition, -1 downward, 0 none.
int Track(LOOK_Meter* m, size_t i, float y) {
  // References into the meter: what is written here is the state the next frame's call starts
  // from.
  int8_t& dir = m->direction[i];
  float& low = m->low[i];
  float& high = m->high[i];
  if (dir == 0) {
    // Until the first transition either direction may come, so both extremes are followed. The
    // first frame sets both to y and so can't turn.
    low = std::min(low, y);
    high = std::max(high, y);
    // `low` is the darker state here: 0.30 to 0.45 is a transition, 0.85 to 0.97 is not, because
    // 0.85 is not below 0.8.
    if (y - low >= LOOK_FLASH_STEP && low < LOOK_FLASH_DARK) {
      dir = 1;
      // The peak starts again from y, so that the coming fall is measured from this rise and not
      // from an older, higher value.
      high = y;
      return 1;
    }
    if (high - y >= LOOK_FLASH_STEP && y < LOOK_FLASH_DARK) {
      dir = -1;
      low = y;
      return -1;
    }
    return 0;
  }
  if (dir > 0) {  // rising: `high` is the peak
    // Measuring from the peak, not from the previous frame, lets a slow change add up: with a peak
    // of 0.60, 0.55 gives nothing and a later 0.49 gives a downward transition. While rising, no
    // second +1 can come before a -1.
    if (y > high) high = y;
    else if (high - y >= LOOK_FLASH_STEP && y < LOOK_FLASH_DARK) {
      dir = -1;
      low = y;
      return -1;
    }
    return 0;
  }
  if (y < low) low = y;  // falling: `low` is the trough
  else if (y - low >= LOOK_FLASH_STEP && low < LOOK_FLASH_DARK) {
    dir = 1;
    high = y;
    return 1;
  }
  return 0;
}

// The text's contrast: the letters' cores against the pixels around them that
// the glow leaves (nearly) alone.
float TextContrast(const LOOK_Meter& m, const uint32_t* pixels, const uint8_t* glow, uint32_t pitch) {
  const int32_t w = static_cast<int32_t>(m.width), h = static_cast<int32_t>(m.height);
  // `around` and `pixels` have rows of w entries, `glow` has rows of `pitch` bytes, so the same
  // pixel has a different index in each.
  std::vector<uint8_t> around(static_cast<size_t>(w) * h, 0);  // 1 core, 2 clear pixel near a core, 3 other near
  double coreSum = 0;
  uint64_t cores = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (glow[static_cast<size_t>(y) * pitch + x] >= LOOK_TEXT_CORE) {
        around[static_cast<size_t>(y) * w + x] = 1;
        coreSum += Luminance(pixels[static_cast<size_t>(y) * w + x]);
        ++cores;
      }
  // Returning 0 marks the frame as one without text, and past this line `cores` can't be zero in
  // the division below.
  if (cores < LOOK_TEXT_MIN_PIXELS) return 0;
  const int32_t r = LOOK_TEXT_RING;
  double clearSum = 0, otherSum = 0;
  uint64_t clear = 0, other = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Only cores search their surroundings. Pixels marked 2 or 3 during this pass don't, so the
      // ring stays LOOK_TEXT_RING wide.
      if (around[static_cast<size_t>(y) * w + x] != 1) continue;
      for (int32_t v = std::max(0, y - r); v <= std::min(h - 1, y + r); ++v)
        for (int32_t u = std::max(0, x - r); u <= std::min(w - 1, x + r); ++u) {
          uint8_t& mark = around[static_cast<size_t>(v) * w + u];
          // Skips cores and pixels another core has already reached, so each surrounding pixel
          // enters the sums once however many cores lie near it.
          if (mark != 0) continue;
          float lum = Luminance(pixels[static_cast<size_t>(v) * w + u]);
          if (glow[static_cast<size_t>(v) * pitch + u] < LOOK_TEXT_CLEAR) {
            mark = 2;
            clearSum += lum;
            ++clear;
          } else {
            mark = 3;
            otherSum += lum;
            ++other;
          }
        }
    }
  // The clear pixels suffice from a quarter of the number of cores: 100 cores need 25. As there
  // are at least 24 cores, that test also rules out dividing by zero clear pixels. With no pixel
  // around at all, the background counts as luminance 0.
  double text = coreSum / cores;
  // What lies behind: the clear pixels when there are enough, else every pixel around.
  double behind = clear * 4 >= cores ? clearSum / clear : (clear + other ? (clearSum + otherSum) / (clear + other) : 0);
  return static_cast<float>(LOOK_ContrastRatio(text, behind));
}

// The longest run of frames in [first, end) for which `in` holds.
template <typename Pred>
LOOK_Span LongestRun(const std::vector<LOOK_FrameFigures>& frames, uint64_t first, uint64_t end, Pred in) {
  // Both spans start empty at `first`, which is also the result when no frame matches.
  LOOK_Span best{first, first}, current{first, first};
  for (uint64_t k = first; k < end; ++k) {
    if (in(frames[k])) {
      // A run whose end is not k was broken by a frame that didn't match, so a new one starts
      // here.
      if (current.end != k) current.first = k;
      current.end = k + 1;
      // Strictly longer, so the earliest of equally long runs is kept.
      if (current.end - current.first > best.end - best.first) best = current;
    }
  }
  return best;
}

std::string Time(uint64_t frame, uint32_t fps, double start = 0) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", double(frame) / fps - start);
  return text;
}

std::string SpanText(const LOOK_Report& r, const LOOK_Span& span) {
  char text[96];
  // The strings made by Time live until the end of this statement, which keeps their c_str()
  // pointers valid during the call.
  std::snprintf(text, sizeof(text), "%.3f s (%s-%s s)", r.SpanSeconds(span), Time(span.first, r.fps, r.clockStart).c_str(),
                Time(span.end, r.fps, r.clockStart).c_str());
  return text;
}

}  // namespace

float LOOK_Linear(uint8_t value) { return TheTables().linear[value]; }

double LOOK_ContrastRatio(double a, double b) {
  // Sorting the two first makes the order of the arguments irrelevant. Black against white gives
  // 1.05 / 0.05 = 21, equal luminances give 1.
  double lighter = std::max(a, b), darker = std::min(a, b);
  return (lighter + 0.05) / (darker + 0.05);
}

void LOOK_Begin(LOOK_Meter* meter, uint32_t fps, uint32_t width, uint32_t height) {
  *meter = LOOK_Meter{};
  // fps divides in the summary and is the step of the loop in LOOK_FormatSeconds, so it must not
  // be zero.
  meter->fps = std::max<uint32_t>(fps, 1);
  meter->width = width;
  meter->height = height;
  size_t n = size_t{width} * height;
  // The number of frames kept for comparison: 6 at 60 fps, and at least 1 at very low rates, since
  // it is also the divisor that picks a slot.
  size_t lag = std::max<size_t>(1, static_cast<size_t>(std::lround(LOOK_STILL_LAG * meter->fps)));
  meter->past.assign(lag, std::vector<uint8_t>(n, 0));
  // 2 and -1 lie outside the range of luminance, so the first frame replaces both.
  meter->low.assign(n, 2.0f);
  meter->high.assign(n, -1.0f);
  meter->direction.assign(n, 0);
  meter->lastUp.assign(n, 0);
  meter->lastDown.assign(n, 0);
}

void LOOK_AddFrame(LOOK_Meter* m, const uint32_t* pixels, const uint8_t* glow, uint32_t glowPitch) {
  const size_t n = size_t{m->width} * m->height;
  LOOK_FrameFigures f;
  // An empty picture still adds a frame of zeros, so that frame indexes keep matching the frames
  // fed in, and the divisions by n are avoided.
  if (n == 0) {
    m->frames.push_back(f);
    return;
  }
  // The frame LOOK_STILL_LAG seconds back is overwritten by this one.
  const size_t lag = m->past.size();
  // The slots are used in turn: with a lag of 6, frame 13 takes slot 1, which still holds frame 7.
  std::vector<uint8_t>& back = m->past[m->frames.size() % lag];
  // Until every slot has been filled there is nothing to compare with, and all pixels count as
  // changed.
  const bool first = m->frames.size() < lag;
  double sum = 0, squares = 0;
  uint64_t white = 0, black = 0, changed = 0;
  const auto now = static_cast<uint32_t>(m->frames.size() + 1);  // 1 + this frame's index
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = pixels[i];
    float y = Luma(p);
    sum += y;
    squares += double(y) * y;
    white += y >= LOOK_NEAR_WHITE;
    black += y <= LOOK_NEAR_BLACK;
    auto coded = static_cast<uint8_t>(std::lround(y * 255.0f));
    // Must come before the next line, which overwrites the old luma in the same slot.
    changed += first || std::abs(int(coded) - int(back[i])) > 2;
    back[i] = coded;
    int turn = Track(m, i, Luminance(p));
    if (turn > 0) m->lastUp[i] = now;
    if (turn < 0) m->lastDown[i] = now;
  }
  f.mean = static_cast<float>(sum / n);
  // Variance as the mean of the squares less the square of the mean. For an even picture rounding
  // can push it just below zero, which would make the square root NaN, hence the max.
  f.contrast = static_cast<float>(std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))));
  f.nearWhite = static_cast<float>(double(white) / n);
  f.nearBlack = static_cast<float>(double(black) / n);
  f.changed = static_cast<float>(double(changed) / n);

  // The picture's transitions: the pixels that turned within the last tenth of a
  // second, each counted once, and not before the picture's last turn that way.
  const auto window = static_cast<uint32_t>(std::max<long>(1, std::lround(LOOK_FLASH_GATHER * m->fps)));
  // At 60 fps the window is 6 frames: for now = 10 it takes turns marked 5 to 10. The lower bound
  // of 1 leaves out pixels marked 0, which never turned.
  const uint32_t since = now >= window ? now - window + 1 : 1;
  // Turns up to the picture's own last transition that way have been used and can't count towards
  // the next one.
  const uint32_t upFrom = std::max(since, m->pictureUp + 1), downFrom = std::max(since, m->pictureDown + 1);
  uint64_t upCount = 0, downCount = 0;
  for (size_t i = 0; i < n; ++i) {
    upCount += m->lastUp[i] >= upFrom;
    downCount += m->lastDown[i] >= downFrom;
  }
  const double area = LOOK_FLASH_AREA * n;
  // Both are decided before lastTransition changes. After a rise only a fall can count and after a
  // fall only a rise; before the first transition either can.
  bool rose = upCount >= area && m->lastTransition != 1;
  bool fell = downCount >= area && m->lastTransition != -1;
  int transitions = 0;
  if (rose) {
    m->pictureUp = now;
    m->lastTransition = 1;
    ++transitions;
  }
  if (fell) {
    m->pictureDown = now;
    m->lastTransition = -1;
    ++transitions;
  }
  // Both ways at once (half of the picture turning up, the other half down) is a whole flash in one frame.
  f.transitions = transitions;
  // A pitch of 0 means that the glow's rows are as wide as the picture. Without a glow the
  // contrast stays 0, which the summary reads as no text.
  if (glow) f.textContrast = TextContrast(*m, pixels, glow, glowPitch ? glowPitch : m->width);
  m->frames.push_back(f);
}

LOOK_Report LOOK_Summarize(const LOOK_Meter& m, uint64_t first, uint64_t end) {
  LOOK_Report r;
  r.fps = m.fps;
  r.width = m.width;
  r.height = m.height;
  // `end` is limited first and `first` to it, so the span can't run backwards: with 100 frames
  // measured, [120, 200) becomes the empty [100, 100).
  end = std::min<uint64_t>(end, m.frames.size());
  first = std::min(first, end);
  r.firstFrame = first;
  r.endFrame = end;
  r.longestWashedOut = r.longestFlat = r.longestFrozen = LOOK_Span{first, first};
  // An empty span returns zeros here, before the averages divide by its length.
  if (first == end) return r;
  const auto& fr = m.frames;
  const double frame = 1.0 / m.fps;
  for (uint64_t k = first; k < end; ++k) {
    r.meanBrightness += fr[k].mean;
    r.meanContrast += fr[k].contrast;
    if (fr[k].nearWhite > 0.5f) r.nearWhiteSeconds += frame;
    if (fr[k].nearBlack > 0.5f) r.nearBlackSeconds += frame;
    if (IsFlat(fr[k])) r.flatSeconds += frame;
  }
  r.meanBrightness /= double(end - first);
  r.meanContrast /= double(end - first);
  r.longestWashedOut = LongestRun(fr, first, end, [](const LOOK_FrameFigures& f) { return f.nearWhite > 0.5f; });
  r.longestFlat = LongestRun(fr, first, end, IsFlat);

  // Still runs; the picture held since the frame before the run's first.
  LOOK_Span current{first, first};
  // A still frame equals the one a lag earlier, so the picture has stood since then and the run is
  // extended back by the lag, though not past `first`. At 60 fps still frames 100 to 159 become
  // the span 94 to 160, or 1.1 s.
  auto closeRun = [&](LOOK_Span run) {
    if (run.end == run.first) return;
    run.first -= std::min<uint64_t>(m.past.size(), run.first - first);
    if (r.SpanSeconds(run) > 1.0) r.frozenOverOneSecond += r.SpanSeconds(run);
    if (run.end - run.first > r.longestFrozen.end - r.longestFrozen.first) r.longestFrozen = run;
  };
  for (uint64_t k = first; k < end; ++k) {
    const uint64_t lag = m.past.size();
    // The first `lag` frames had nothing to be compared with. A black frame at either end of the
    // comparison rules stillness out, so a held black screen is not reported as frozen.
    bool still = k >= lag && !IsBlack(fr[k]) && !IsBlack(fr[k - lag]) && fr[k].changed < LOOK_STILL;
    if (still) {
      if (current.end != k) current.first = k;
      current.end = k + 1;
    } else if (current.end == k && current.end > current.first) {
      closeRun(current);
      // Left empty so that the frames after it don't close the same run again.
      current = LOOK_Span{k, k};
    }
  }
  // A run that lasts to the final frame meets no moving frame to close it, so it is closed here.
  if (current.end == end) closeRun(current);

  // Flashes: transitions within any one second.
  std::vector<uint64_t> times;
  for (uint64_t k = first; k < end; ++k) {
    // A frame with two transitions is entered twice, so that it counts as a full pair.
    for (int t = 0; t < fr[k].transitions; ++t) times.push_back(k);
  }
  r.transitions = times.size();
  // Marks frames instead of adding up seconds, because the seconds looked at overlap and a frame
  // must count once.
  std::vector<bool> over(end - first, false);
  // The times are in ascending order, so j only moves forward. Transitions i to j - 1 are those in
  // the second that starts at times[i].
  for (size_t i = 0, j = 0; i < times.size(); ++i) {
    while (j < times.size() && times[j] < times[i] + m.fps) ++j;
    // Rounds up, so an unpaired transition counts as a flash: 6 transitions give 3, 7 give 4.
    int flashes = static_cast<int>((j - i + 1) / 2);
    if (flashes > r.maxFlashesPerSecond) {
      r.maxFlashesPerSecond = flashes;
      r.worstFlashFrame = times[i];
    }
    if (flashes > 3)
      for (uint64_t k = times[i]; k < std::min<uint64_t>(end, times[i] + m.fps); ++k) over[k - first] = true;
  }
  for (bool o : over) r.flashSecondsOverLimit += o ? frame : 0;

  // Text.
  bool seen = false;
  for (uint64_t k = first; k < end; ++k) {
    float c = fr[k].textContrast;
    if (c <= 0) continue;
    r.textSeconds += frame;
    // `seen` is needed because minTextContrast starts at 0, below any ratio measured.
    if (!seen || c < r.minTextContrast) {
      r.minTextContrast = c;
      r.minTextFrame = k;
      seen = true;
    }
    // The three times are nested: a contrast of 1.8 adds to each of them.
    if (c < 4.5f) r.textBelow45Seconds += frame;
    if (c < 3.0f) r.textBelow3Seconds += frame;
    if (c < 2.0f) r.textBelow2Seconds += frame;
  }
  return r;
}

bool LOOK_Check(const LOOK_Report& r, const LOOK_Limits& limits, std::string* why) {
  std::string reasons;
  char line[200];
  auto add = [&](const char* text) {
    reasons += text;
    reasons += "\n";
  };
  // Half a frame absorbs rounding without letting a whole frame through: at 60 fps and a limit of
  // 0.5 s, 30 frames pass and 31 (0.517 s) fail.
  const double slack = 0.5 / r.fps;  // a span measured in whole frames
  if (r.SpanSeconds(r.longestWashedOut) > limits.washedOutSeconds + slack) {
    std::snprintf(line, sizeof(line), "washed out: %.3f s from %.3f s with more than half of the picture near white (limit %.3f s)",
                  r.SpanSeconds(r.longestWashedOut), double(r.longestWashedOut.first) / r.fps - r.clockStart, limits.washedOutSeconds);
    add(line);
  }
  // Flashes are whole numbers, so they need no slack.
  if (r.maxFlashesPerSecond > limits.flashesPerSecond) {
    std::snprintf(line, sizeof(line), "flashes: %d in the second from %.3f s (limit %.0f)", r.maxFlashesPerSecond,
                  double(r.worstFlashFrame) / r.fps - r.clockStart, limits.flashesPerSecond);
    add(line);
  }
  if (r.SpanSeconds(r.longestFrozen) > limits.frozenSeconds + slack) {
    std::snprintf(line, sizeof(line), "frozen: %.3f s from %.3f s (limit %.3f s)", r.SpanSeconds(r.longestFrozen),
                  double(r.longestFrozen.first) / r.fps - r.clockStart, limits.frozenSeconds);
    add(line);
  }
  if (r.SpanSeconds(r.longestFlat) > limits.flatSeconds + slack) {
    std::snprintf(line, sizeof(line), "flat: %.3f s from %.3f s with contrast below %.2f (limit %.3f s)",
                  r.SpanSeconds(r.longestFlat), double(r.longestFlat.first) / r.fps - r.clockStart, LOOK_FLAT, limits.flatSeconds);
    add(line);
  }
  // The report holds times for the limits 4.5, 3 and 2. With another limit, the whole time with
  // text counts as soon as the least contrast is below it.
  double below = 0;
  // Time below the text limit, counted again at the limit asked for.
  if (limits.textContrast == 4.5) below = r.textBelow45Seconds;
  else if (limits.textContrast == 3.0) below = r.textBelow3Seconds;
  else if (limits.textContrast == 2.0) below = r.textBelow2Seconds;
  else below = r.minTextContrast > 0 && r.minTextContrast < limits.textContrast ? r.textSeconds : 0;
  if (below > limits.textBelowSeconds + slack) {
    std::snprintf(line, sizeof(line), "text: %.3f s below %.1f:1 (least %.2f:1 at %.3f s; limit %.3f s)", below,
                  limits.textContrast, r.minTextContrast, double(r.minTextFrame) / r.fps - r.clockStart, limits.textBelowSeconds);
    add(line);
  }
  // `why` may be null; when every limit is kept it is set to an empty string.
  if (why) *why = reasons;
  return reasons.empty();
}

std::string LOOK_FormatReport(const LOOK_Report& r, const LOOK_Limits& limits) {
  std::string out;
  char line[256];
  auto put = [&](const char* name, const std::string& value) {
    std::snprintf(line, sizeof(line), "%-24s %s\n", name, value.c_str());
    out += line;
  };
  auto number = [](double v, const char* unit = "") {
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f%s", v, unit);
    return std::string(text);
  };
  std::snprintf(line, sizeof(line), "%ux%u at %u fps, frames %llu-%llu (%s-%s s)", r.width, r.height, r.fps,
                static_cast<unsigned long long>(r.firstFrame), static_cast<unsigned long long>(r.endFrame),
                Time(r.firstFrame, r.fps, r.clockStart).c_str(), Time(r.endFrame, r.fps, r.clockStart).c_str());
  // `line` becomes a std::string before put runs, so put can reuse the same buffer for its output.
  put("span", line);
  put("clock_start", number(r.clockStart, " s of video (times below count from it)"));
  put("mean_brightness", number(r.meanBrightness));
  put("mean_contrast", number(r.meanContrast));
  put("near_white_seconds", number(r.nearWhiteSeconds, " s"));
  put("washed_out_longest", SpanText(r, r.longestWashedOut));
  put("near_black_seconds", number(r.nearBlackSeconds, " s"));
  put("flat_seconds", number(r.flatSeconds, " s"));
  put("flat_longest", SpanText(r, r.longestFlat));
  put("frozen_longest", SpanText(r, r.longestFrozen));
  put("frozen_over_1s_seconds", number(r.frozenOverOneSecond, " s"));
  put("transitions", std::to_string(r.transitions));
  put("flashes_per_second_max", std::to_string(r.maxFlashesPerSecond) + " (second from " +
                                    Time(r.worstFlashFrame, r.fps, r.clockStart) + " s)");
  put("flash_over_limit_seconds", number(r.flashSecondsOverLimit, " s"));
  put("text_seconds", number(r.textSeconds, " s"));
  put("text_contrast_min", number(r.minTextContrast, ":1") + " (at " + Time(r.minTextFrame, r.fps, r.clockStart) + " s)");
  put("text_below_4.5_seconds", number(r.textBelow45Seconds, " s"));
  put("text_below_3_seconds", number(r.textBelow3Seconds, " s"));
  put("text_below_2_seconds", number(r.textBelow2Seconds, " s"));
  std::string why;
  bool pass = LOOK_Check(r, limits, &why);
  out += pass ? "verdict pass\n" : "verdict fail\n";
  out += why;
  return out;
}

std::string LOOK_FormatSeconds(const LOOK_Meter& m, const LOOK_Report& r, uint64_t meterFirst) {
  std::string out = "# second mean min_contrast max_near_white min_changed transitions min_text_contrast\n";
  char line[160];
  // Steps through everything measured, one second at a time. The last group may be shorter, so the
  // mean divides by end - k, not by fps.
  for (uint64_t k = 0; k < m.frames.size(); k += m.fps) {
    uint64_t end = std::min<uint64_t>(m.frames.size(), k + m.fps);
    // 2 is above any contrast or changed share. `changed` keeps it when the group holds no frame
    // with a comparison, and is then written as 1.
    double mean = 0, contrast = 2, white = 0, changed = 2, text = 0;
    int transitions = 0;
    for (uint64_t i = k; i < end; ++i) {
      const LOOK_FrameFigures& f = m.frames[i];
      mean += f.mean / double(end - k);
      contrast = std::min<double>(contrast, f.contrast);
      white = std::max<double>(white, f.nearWhite);
      if (i >= m.past.size()) changed = std::min<double>(changed, f.changed);
      transitions += f.transitions;
      // 0 stands for no text here too, so frames without text don't pull the least contrast down.
      if (f.textContrast > 0 && (text == 0 || f.textContrast < text)) text = f.textContrast;
    }
    // The meter counts its frames from 0; meterFirst shifts them to the frame numbers the clock
    // start is subtracted from.
    std::snprintf(line, sizeof(line), "second %s %.3f %.3f %.3f %.4f %d %.2f\n",
                  Time(k + meterFirst, m.fps, r.clockStart).c_str(), mean, contrast, white, changed > 1 ? 1.0 : changed,
                  transitions, text);
    out += line;
  }
  return out;
}
