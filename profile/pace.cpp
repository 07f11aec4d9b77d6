// Frame pacing on absolute deadlines, and the interval statistics.
#include "profile/pace.h"
#include "profile/fps.h"
#include "guio/timeline.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Holds a presented frame back until its deadline, then records when it was shown and how long the
// interval was. FRAME_Pace drives this: it gets the deadline from PACE_Deadline, sleeps, measures
// how late the sleep woke and passes the time to PACE_CountFrame. The results gather in one state,
// g, which FRAME_PaceReport turns into log lines and then clears. A call of
// FRAME_PaceLoadingScreen must come before the FRAME_Pace it is meant for, which uses up the mark.
constexpr uint64_t kSecond = 1000000000u;

// How late the waits woke up (the precision of the sleeps themselves).
struct Lateness {
  uint64_t waits = 0;
  double sum = 0, sumSquares = 0, most = 0;  // milliseconds
};

// The times the last frames were shown, by frame number modulo the size.
constexpr uint32_t kRecentFrames = 64;

struct PaceState {
  FramePacer pacer;
  uint64_t recent[kRecentFrames] = {};
  int32_t rate = 0;
  bool loadingScreen = false;  // the frame being presented is a progress screen
  FrameIntervals intervals;
  Lateness lateness;
};
PaceState g;  // demo thread only

double Milliseconds(uint64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// Keeps the interval among the longest ones (longest first).
void KeepIfLong(FrameIntervals* intervals, const FrameIntervals::LongFrame& frame) {
  FrameIntervals::LongFrame* list = intervals->longestFrames;
  int at = FrameIntervals::kLongest;
  while (at > 0 && list[at - 1].ms < frame.ms) --at;
  if (at == FrameIntervals::kLongest) return;
  // Shifts the shorter intervals down and drops the last one. With 50, 40, 30, 20, 10 in the list,
  // a new 35 stops at index 2, 30 and 20 move down, and 10 falls out.
  std::move_backward(list + at, list + FrameIntervals::kLongest - 1, list + FrameIntervals::kLongest);
  list[at] = frame;
}

// The longest intervals with the timeline's time and the work before them.
void ReportLongest(const FrameIntervals& i) {
  char text[FrameIntervals::kLongest * 64] = "";
  size_t used = 0;
  for (const FrameIntervals::LongFrame& f : i.longestFrames) {
    // An interval of 0 marks a free slot, and as the list is sorted, the slots after it are free
    // too.
    if (f.ms <= 0 || used + 1 >= sizeof(text)) break;
    int n = f.timelineMs >= 0
                ? std::snprintf(text + used, sizeof(text) - used, "%s%.1f ms at %.3f s (work %.1f ms)",
                                used ? ", " : "", f.ms, f.timelineMs / 1000.0, f.drawingMs)
                : std::snprintf(text + used, sizeof(text) - used, "%s%.1f ms before the timeline (work %.1f ms)",
                                used ? ", " : "", f.ms, f.drawingMs);
    if (n < 0) break;
    // snprintf returns the length it wanted to write, so after a cut the position is held at the
    // terminator.
    used = std::min(sizeof(text) - 1, used + static_cast<size_t>(n));
  }
  if (used > 0) LOG_Message("Frame pacing: longest intervals: %s", text);
}

// The frame-rate counter's last reading, and the rate of the 32 frames it
// covered as the pacing saw them shown.
void ReportCounter(const FrameIntervals& i) {
  if (FPS_Rate() <= 0) return;
  const uint64_t frames = 32, since = FPS_FramesSinceMeasure();
  // Both ends of the 32-frame span must exist and still be in the ring of 64. With 100 frames and
  // 10 since the measurement, the span runs from frame 57 to 89, and the ring holds 36 to 99.
  if (GBL_ShowFps && i.frames > since + frames && since + 1 + frames <= kRecentFrames) {
    uint64_t measured = i.frames - 1 - since;
    uint64_t span = g.recent[measured % kRecentFrames] - g.recent[(measured - frames) % kRecentFrames];
    if (span > 0) {
      LOG_Message("Frame pacing: the frame-rate counter last showed %.2f fps; the same frames were shown at %.2f fps",
                  FPS_Rate(), static_cast<double>(frames) * 1e3 / Milliseconds(span));
      return;
    }
  }
  LOG_Message("Frame pacing: the frame-rate counter last showed %.2f fps", FPS_Rate());
}

}  // namespace

void PACE_SetRate(FramePacer* pacer, int32_t framesPerSecond) {
  pacer->period = framesPerSecond > 0 ? kSecond / static_cast<uint64_t>(framesPerSecond) : 0;
  pacer->next = 0;
}

uint64_t PACE_Deadline(FramePacer* pacer, uint64_t now) {
  if (pacer->period == 0) return now;
  if (pacer->next == 0 || now >= pacer->next) {
    // The first frame, or one that missed its deadline: shown at once, and the
    // next one a whole period later (catching up would make a short interval
    // right after the long one).
    pacer->next = now + pacer->period;
    return now;
  }
  // The next deadline follows from this one and not from now, so late wakes do not add up. With
  // period 10 and next 100, a frame at 93 gets 100 and next becomes 110; a frame at 125 would get
  // 125 and next 135.
  uint64_t deadline = pacer->next;
  pacer->next += pacer->period;
  return deadline;
}

void PACE_CountFrame(FrameIntervals* intervals, uint64_t now, bool loadingScreen, uint64_t workDone, double periodMs,
                     int32_t timelineMs) {
  // The first frame has no interval; it just sets the time that the second is measured from.
  if (intervals->frames++ > 0) {
    double ms = Milliseconds(now - intervals->last);
    if (loadingScreen || intervals->lastWasLoading) {
      ++intervals->loading;
    } else {
      ++intervals->counted;
      intervals->sum += ms;
      intervals->sumSquares += ms * ms;
      intervals->longest = std::max(intervals->longest, ms);
      if (ms > FrameIntervals::kStallMs) ++intervals->stalls;
      if (periodMs > 0) {
        int bucket = 0;
        // Stops at the first limit that the excess does not pass. With a period of 10 ms, an
        // interval of 13 ms exceeds it by 3, passes 0.5, 1 and 2, and lands in bucket 3. Early
        // frames have a negative excess and land in bucket 0; more than 14 lands in the last.
        while (bucket < FrameIntervals::kBuckets - 1 && ms - periodMs > FrameIntervals::kBucketLimits[bucket])
          ++bucket;
        ++intervals->buckets[bucket];
      }
      double drawingMs = workDone > intervals->last ? Milliseconds(workDone - intervals->last) : 0.0;
      KeepIfLong(intervals, {ms, drawingMs, timelineMs});
    }
  }
  intervals->last = now;
  intervals->lastWasLoading = loadingScreen;
}

double PACE_MeanMs(const FrameIntervals& intervals) {
  return intervals.counted == 0 ? 0.0 : intervals.sum / static_cast<double>(intervals.counted);
}

double PACE_DeviationMs(const FrameIntervals& intervals) {
  if (intervals.counted == 0) return 0.0;
  double n = static_cast<double>(intervals.counted), mean = intervals.sum / n;
  // The variance is the mean of the squares minus the square of the mean. For nearly equal
  // intervals rounding can bring it just below zero, where the root would be NaN.
  return std::sqrt(std::max(0.0, intervals.sumSquares / n - mean * mean));
}

void FRAME_PaceLoadingScreen() { g.loadingScreen = true; }

void FRAME_Pace() {
  bool loadingScreen = g.loadingScreen;
  // Cleared before the clock test, so the mark does not carry over to a later frame when this one
  // is not paced.
  g.loadingScreen = false;
  if (!SYS_ClockIsReal()) return;
  if (GBL_Config.MaxFps != g.rate) {
    g.rate = GBL_Config.MaxFps;
    PACE_SetRate(&g.pacer, g.rate);
  }
  uint64_t before = SYS_MonotonicNanoseconds();
  // A loading screen is shown at once; the frame after it starts the deadlines again.
  uint64_t deadline = before;
  if (loadingScreen)
    g.pacer.next = 0;
  else
    deadline = PACE_Deadline(&g.pacer, before);
  SYS_SleepUntil(deadline);
  uint64_t now = SYS_MonotonicNanoseconds();
  // A frame shown at once has its deadline equal to before, and would count as a perfect wait
  // although it did not sleep.
  if (deadline > before) {
    // The inner minimum keeps the unsigned difference from wrapping if the sleep ends early; the
    // lateness is then 0.
    double late = Milliseconds(now - std::min(now, deadline));
    Lateness& l = g.lateness;
    ++l.waits;
    l.sum += late;
    l.sumSquares += late * late;
    l.most = std::max(l.most, late);
  }
  // Must run before PACE_CountFrame raises the frame number, so that frame n lies in slot n % 64,
  // where ReportCounter looks for it.
  g.recent[g.intervals.frames % kRecentFrames] = now;
  GUIO_State timeline = GUIO_GetState();
  PACE_CountFrame(&g.intervals, now, loadingScreen, before, Milliseconds(g.pacer.period),
                  timeline.running ? timeline.now : -1);
}

void FRAME_PaceReport() {
  const FrameIntervals& i = g.intervals;
  if (i.counted > 0 && PACE_MeanMs(i) > 0) {
    LOG_Message("Frame pacing: MaxFps %i, %llu frames, %.2f fps, interval %.3f ms, sd %.3f ms, longest %.1f ms, "
                "%llu over %.0f ms; %llu intervals at loading screens left out",
                static_cast<int>(g.rate), static_cast<unsigned long long>(i.frames), 1000.0 / PACE_MeanMs(i),
                PACE_MeanMs(i), PACE_DeviationMs(i), i.longest, static_cast<unsigned long long>(i.stalls),
                FrameIntervals::kStallMs, static_cast<unsigned long long>(i.loading));
    if (g.rate > 0) {
      const double* at = FrameIntervals::kBucketLimits;
      LOG_Message("Frame pacing: intervals beyond the period: %llu up to %.1f ms, %llu to %.0f ms, %llu to %.0f ms, "
                  "%llu to %.0f ms, %llu to %.0f ms, %llu longer",
                  static_cast<unsigned long long>(i.buckets[0]), at[0], static_cast<unsigned long long>(i.buckets[1]),
                  at[1], static_cast<unsigned long long>(i.buckets[2]), at[2],
                  static_cast<unsigned long long>(i.buckets[3]), at[3], static_cast<unsigned long long>(i.buckets[4]),
                  at[4], static_cast<unsigned long long>(i.buckets[5]));
    }
    ReportLongest(i);
    ReportCounter(i);
  }
  if (const Lateness& l = g.lateness; l.waits > 0) {
    double mean = l.sum / static_cast<double>(l.waits);
    LOG_Message("Frame pacing: %llu waits woke %.3f ms late on average (sd %.3f ms, at most %.1f ms)",
                static_cast<unsigned long long>(l.waits), mean,
                std::sqrt(std::max(0.0, l.sumSquares / static_cast<double>(l.waits) - mean * mean)), l.most);
  }
  // Clears the pacer and the rate as well, so a later FRAME_Pace sets the rate and anchors its
  // deadlines anew.
  g = {};
}
