// Frame pacing: deadlines one period apart from the first frame on, without
// drift whatever the frames cost, started again after a stall or a change of
// rate; free with MaxFps 0; the interval statistics of the closing log line.
#include "profile/pace.h"
#include "tests/support/capture.h"
#include "runtime/settings.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint64_t kMs = 1000000;  // nanoseconds

}  // namespace

TEST(PaceTest, DeadlinesFollowTheFirstFrameOnePeriodApart) {
  FramePacer pacer;
  PACE_SetRate(&pacer, 50);  // 20 ms
  EXPECT_EQ(PACE_Deadline(&pacer, 1000 * kMs), 1000 * kMs);  // the first frame at once
  // Frames of varying cost: each waits for its own deadline, never for "now + period".
  const uint64_t finished[] = {1003, 1031, 1040, 1079, 1081};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(PACE_Deadline(&pacer, finished[i] * kMs), (1020 + 20 * static_cast<uint64_t>(i)) * kMs) << i;
}

TEST(PaceTest, ALateFrameStartsTheDeadlinesAgainFromThePresent) {
  FramePacer pacer;
  PACE_SetRate(&pacer, 100);  // 10 ms
  PACE_Deadline(&pacer, 0 * kMs + 1);
  EXPECT_EQ(PACE_Deadline(&pacer, 5 * kMs), 10 * kMs + 1);
  // Late by less than a period: shown at once, the next one a whole period later.
  EXPECT_EQ(PACE_Deadline(&pacer, 28 * kMs), 28 * kMs);
  EXPECT_EQ(PACE_Deadline(&pacer, 30 * kMs), 38 * kMs);
  // Finished exactly at its deadline: shown then, the grid goes on.
  EXPECT_EQ(PACE_Deadline(&pacer, 48 * kMs), 48 * kMs);
  EXPECT_EQ(PACE_Deadline(&pacer, 49 * kMs), 58 * kMs);
  // Late by more than a period: shown at once, the next one a period later.
  EXPECT_EQ(PACE_Deadline(&pacer, 200 * kMs), 200 * kMs);
  EXPECT_EQ(PACE_Deadline(&pacer, 201 * kMs), 210 * kMs);
}

// Plays frames whose work takes `work[i]` ms through the pacer (the wait wakes
// exactly at its deadline) and gives the intervals between the hand-overs.
std::vector<double> PlayFrames(int32_t fps, const std::vector<double>& work) {
  FramePacer pacer;
  PACE_SetRate(&pacer, fps);
  std::vector<double> intervals;
  uint64_t shown = 1000 * kMs;
  for (size_t i = 0; i < work.size(); ++i) {
    uint64_t finished = shown + static_cast<uint64_t>(work[i] * 1e6);
    uint64_t next = std::max(finished, PACE_Deadline(&pacer, finished));
    if (i > 0) intervals.push_back(static_cast<double>(next - shown) / 1e6);
    shown = next;
  }
  return intervals;
}

// One frame that takes longer than the period makes one long interval; the
// frames after it keep the period (no short interval of catching up).
TEST(PaceTest, ALateFrameMakesOneLongIntervalAndNoShortOne) {
  struct Case {
    double spikeMs;  // the work of the one slow frame (the others take 4 ms)
  };
  for (Case c : {Case{15.0}, Case{18.0}, Case{25.0}, Case{35.0}, Case{120.0}}) {
    SCOPED_TRACE(c.spikeMs);
    std::vector<double> work(40, 4.0);
    work[20] = c.spikeMs;
    std::vector<double> intervals = PlayFrames(50, work);  // 20 ms
    int longOnes = 0;
    for (size_t i = 1; i < intervals.size(); ++i) {  // the first frame anchors the deadlines
      if (i + 1 == 20) {
        EXPECT_NEAR(intervals[i], std::max(20.0, c.spikeMs), 1e-6);
        longOnes += intervals[i] > 20.0 + 1e-6;
      } else {
        EXPECT_NEAR(intervals[i], 20.0, 1e-6) << "interval " << i;
      }
    }
    EXPECT_EQ(longOnes, c.spikeMs > 20.0 ? 1 : 0);
  }
}

TEST(PaceTest, RateZeroIsFreeAndAChangeStartsAgain) {
  FramePacer pacer;
  PACE_SetRate(&pacer, 0);
  for (uint64_t now : {5u, 6u, 7u}) EXPECT_EQ(PACE_Deadline(&pacer, now), now);
  PACE_SetRate(&pacer, -3);
  EXPECT_EQ(PACE_Deadline(&pacer, 9), 9u);
  PACE_SetRate(&pacer, 70);
  EXPECT_EQ(PACE_Deadline(&pacer, 100 * kMs), 100 * kMs);
  EXPECT_EQ(PACE_Deadline(&pacer, 101 * kMs), 100 * kMs + 1000000000u / 70);
}

TEST(PaceTest, IntervalsGiveMeanAndSpread) {
  FrameIntervals intervals;
  EXPECT_EQ(PACE_MeanMs(intervals), 0.0);
  for (uint64_t at : {0u, 10u, 30u, 40u, 60u}) PACE_CountFrame(&intervals, at * kMs);  // 10, 20, 10, 20 ms
  EXPECT_EQ(intervals.frames, 5u);
  EXPECT_DOUBLE_EQ(PACE_MeanMs(intervals), 15.0);
  EXPECT_NEAR(PACE_DeviationMs(intervals), 5.0, 1e-9);
  EXPECT_DOUBLE_EQ(intervals.longest, 20.0);
  // A loading screen: the intervals to it and from it are counted apart, out
  // of mean and spread, however short or long.
  PACE_CountFrame(&intervals, 80 * kMs, true);
  PACE_CountFrame(&intervals, 2060 * kMs);
  PACE_CountFrame(&intervals, 2075 * kMs);
  EXPECT_EQ(intervals.loading, 2u);
  EXPECT_EQ(intervals.stalls, 0u);
  EXPECT_EQ(intervals.counted, 5u);
  EXPECT_DOUBLE_EQ(PACE_MeanMs(intervals), 15.0);
  EXPECT_DOUBLE_EQ(intervals.longest, 20.0);
  // An ordinary frame counts however long it took.
  PACE_CountFrame(&intervals, 2275 * kMs);
  EXPECT_EQ(intervals.stalls, 1u);
  EXPECT_DOUBLE_EQ(intervals.longest, 200.0);
  EXPECT_DOUBLE_EQ(PACE_MeanMs(intervals), 275.0 / 6);
}

// The summary of a paced run: the intervals sorted by how far they exceed the
// period, and the longest ones with the timeline's time and the work before them.
TEST(PaceTest, LongIntervalsAreSortedIntoBucketsAndTheLongestKept) {
  FrameIntervals intervals;
  struct Frame {
    uint64_t shownUs, workUs;  // the hand-over, and the work after the previous one
    int32_t timelineMs;
  };
  // Intervals after the first: 10.2, 10.8, 11.5, 14, 18, 30, 10, 9.9 ms at a 10 ms period.
  const Frame frames[] = {{0, 0, 0},           {10200, 3000, 10},  {21000, 10500, 21}, {32500, 4000, 32},
                          {46500, 13900, 46},  {64500, 17000, 64}, {94500, 29000, 94}, {104500, 2000, 104},
                          {114400, 2000, 114}};
  uint64_t previousUs = 0;
  for (const Frame& f : frames) {
    PACE_CountFrame(&intervals, f.shownUs * 1000, false, (previousUs + f.workUs) * 1000, 10.0, f.timelineMs);
    previousUs = f.shownUs;
  }
  const uint64_t expected[FrameIntervals::kBuckets] = {3, 1, 1, 1, 1, 1};  // <=0.5, 1, 2, 5, 14 ms, longer
  for (int b = 0; b < FrameIntervals::kBuckets; ++b) EXPECT_EQ(intervals.buckets[b], expected[b]) << b;
  const double longest[] = {30.0, 18.0, 14.0, 11.5, 10.8};
  const double work[] = {29.0, 17.0, 13.9, 4.0, 10.5};
  const int32_t at[] = {94, 64, 46, 32, 21};
  for (int i = 0; i < FrameIntervals::kLongest; ++i) {
    EXPECT_NEAR(intervals.longestFrames[i].ms, longest[i], 1e-9) << i;
    EXPECT_NEAR(intervals.longestFrames[i].drawingMs, work[i], 1e-9) << i;
    EXPECT_EQ(intervals.longestFrames[i].timelineMs, at[i]) << i;
  }
}

// The progress screens reach the statistic as loading screens through FRAME_Pace.
TEST(PaceTest, ALoadingScreenIsCountedApartInTheClosingLine) {
  LogCapture log;
  GBL_Config.MaxFps = 0;
  FRAME_PaceLoadingScreen();
  FRAME_Pace();
  FRAME_Pace();
  FRAME_Pace();
  FRAME_Pace();
  FRAME_PaceReport();
  EXPECT_TRUE(log.contains("MaxFps 0, 4 frames")) << log.text();
  EXPECT_TRUE(log.contains("1 intervals at loading screens left out")) << log.text();
}

// A frame clock (capture, tests) is never paced: the frames come at once.
TEST(PaceTest, AFrameClockIsNeverPaced) {
  static const SYS_Clock kFrameClock{
      [] { return 0u; }, []() -> uint64_t { return 0; }, []() -> uint64_t { return 1000; },
      []() -> uint64_t { return 0; }, [](uint32_t) {},
  };
  LogCapture log;
  SYS_SetClock(&kFrameClock);
  GBL_Config.MaxFps = 1;  // one frame a second, were it paced
  uint64_t start = SYS_MonotonicNanoseconds();
  for (int i = 0; i < 5; ++i) FRAME_Pace();
  EXPECT_LT(SYS_MonotonicNanoseconds() - start, 900 * kMs);
  SYS_SetClock(nullptr);
  FRAME_PaceReport();
  EXPECT_FALSE(log.contains("Frame pacing:"));
  GBL_Config.MaxFps = 0;
}
