// Frame pacing: deadlines one period apart from the first frame on, without
// drift whatever the frames cost, started again after a stall or a change of
// rate; free with MaxFps 0; the interval statistics of the closing log line.
#include "profile/pace.h"
#include "tests/support/capture.h"
#include "runtime/settings.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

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

TEST(PaceTest, AStallStartsTheDeadlinesAgainFromThePresent) {
  FramePacer pacer;
  PACE_SetRate(&pacer, 100);  // 10 ms
  PACE_Deadline(&pacer, 0 * kMs + 1);
  EXPECT_EQ(PACE_Deadline(&pacer, 5 * kMs), 10 * kMs + 1);
  // Late by less than a period: the deadline stands (the next frame catches up).
  EXPECT_EQ(PACE_Deadline(&pacer, 28 * kMs), 20 * kMs + 1);
  // Late by more than a period: shown at once, the next one a period later.
  EXPECT_EQ(PACE_Deadline(&pacer, 200 * kMs), 200 * kMs);
  EXPECT_EQ(PACE_Deadline(&pacer, 201 * kMs), 210 * kMs);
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
  // A loading screen's gap is a stall: counted apart, out of mean and spread.
  PACE_CountFrame(&intervals, 2060 * kMs);
  PACE_CountFrame(&intervals, 2075 * kMs);
  EXPECT_EQ(intervals.stalls, 1u);
  EXPECT_DOUBLE_EQ(PACE_MeanMs(intervals), 15.0);
  EXPECT_DOUBLE_EQ(intervals.longest, 20.0);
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
