// Frame pacing on absolute deadlines, and the interval statistics.
#include "profile/pace.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint64_t kSecond = 1000000000u;

// How late the waits woke up (the precision of the sleeps themselves).
struct Lateness {
  uint64_t waits = 0;
  double sum = 0, sumSquares = 0, most = 0;  // milliseconds
};

struct PaceState {
  FramePacer pacer;
  int32_t rate = 0;
  FrameIntervals intervals;
  Lateness lateness;
};
PaceState g;  // demo thread only

}  // namespace

void PACE_SetRate(FramePacer* pacer, int32_t framesPerSecond) {
  pacer->period = framesPerSecond > 0 ? kSecond / static_cast<uint64_t>(framesPerSecond) : 0;
  pacer->next = 0;
}

uint64_t PACE_Deadline(FramePacer* pacer, uint64_t now) {
  if (pacer->period == 0) return now;
  if (pacer->next == 0 || now > pacer->next + pacer->period) {
    pacer->next = now + pacer->period;  // anchored at this frame
    return now;
  }
  uint64_t deadline = pacer->next;
  pacer->next += pacer->period;
  return deadline;
}

void PACE_CountFrame(FrameIntervals* intervals, uint64_t now) {
  if (intervals->frames++ > 0) {
    double ms = static_cast<double>(now - intervals->last) / 1e6;
    if (ms > FrameIntervals::kStallMs) {
      ++intervals->stalls;
    } else {
      ++intervals->counted;
      intervals->sum += ms;
      intervals->sumSquares += ms * ms;
      if (ms > intervals->longest) intervals->longest = ms;
    }
  }
  intervals->last = now;
}

double PACE_MeanMs(const FrameIntervals& intervals) {
  return intervals.counted == 0 ? 0.0 : intervals.sum / static_cast<double>(intervals.counted);
}

double PACE_DeviationMs(const FrameIntervals& intervals) {
  if (intervals.counted == 0) return 0.0;
  double n = static_cast<double>(intervals.counted), mean = intervals.sum / n;
  return std::sqrt(std::max(0.0, intervals.sumSquares / n - mean * mean));
}

void FRAME_Pace() {
  if (!SYS_ClockIsReal()) return;
  if (GBL_Config.MaxFps != g.rate) {
    g.rate = GBL_Config.MaxFps;
    PACE_SetRate(&g.pacer, g.rate);
  }
  uint64_t before = SYS_MonotonicNanoseconds();
  uint64_t deadline = PACE_Deadline(&g.pacer, before);
  SYS_SleepUntil(deadline);
  uint64_t now = SYS_MonotonicNanoseconds();
  if (deadline > before) {
    double late = static_cast<double>(now - std::min(now, deadline)) / 1e6;
    Lateness& l = g.lateness;
    ++l.waits;
    l.sum += late;
    l.sumSquares += late * late;
    l.most = std::max(l.most, late);
  }
  PACE_CountFrame(&g.intervals, now);
}

void FRAME_PaceReport() {
  const FrameIntervals& i = g.intervals;
  if (i.counted > 0 && PACE_MeanMs(i) > 0)
    LOG_Message("Frame pacing: MaxFps %i, %llu frames, %.2f fps, interval %.3f ms, sd %.3f ms, longest %.1f ms, "
                "%llu stalls over %.0f ms",
                static_cast<int>(g.rate), static_cast<unsigned long long>(i.frames), 1000.0 / PACE_MeanMs(i),
                PACE_MeanMs(i), PACE_DeviationMs(i), i.longest, static_cast<unsigned long long>(i.stalls),
                FrameIntervals::kStallMs);
  if (const Lateness& l = g.lateness; l.waits > 0) {
    double mean = l.sum / static_cast<double>(l.waits);
    LOG_Message("Frame pacing: %llu waits woke %.3f ms late on average (sd %.3f ms, at most %.1f ms)",
                static_cast<unsigned long long>(l.waits), mean,
                std::sqrt(std::max(0.0, l.sumSquares / static_cast<double>(l.waits) - mean * mean)), l.most);
  }
  g = {};
}
