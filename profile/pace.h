// Frame pacing: the demo thread hands at most MaxFps frames per second to the
// screen, waiting for absolute deadlines on the monotonic clock (next =
// previous + 1 / MaxFps), so that waits neither drift nor busy-loop. A frame
// that misses its deadline is shown at once and the deadlines start again from
// it, so one late frame makes one long interval, never a short one after it.
// MaxFps 0 leaves the rate free. The timeline keeps reading its own clock, so
// pictures stay on the music whatever the rate; a frame clock (capture, tests)
// is never paced.
// Depends on: platform (clock), guio (the timeline's time), runtime (log).
#pragma once
#include <cstdint>

// Deadlines of a paced frame rate, in monotonic nanoseconds.
struct FramePacer {
  uint64_t period = 0;     // nanoseconds per frame; 0: not paced
  uint64_t next = 0;       // deadline of the next frame; 0: not anchored yet
};

// Sets the rate (frames per second; 0 or less: free). A change starts the
// deadlines again from the next frame.
void PACE_SetRate(FramePacer* pacer, int32_t framesPerSecond);
// The time the frame finished at `now` may be shown, and the deadline after
// it: the pending deadline when the frame is in time; at once for the first
// frame and for a late one, whose successor then waits a whole period.
uint64_t PACE_Deadline(FramePacer* pacer, uint64_t now);

// Interval statistics of the frames handed to the screen, for the closing log
// line. The intervals that begin or end at a loading screen (the progress
// screens and the pause before the timeline starts) are counted apart; every
// other interval counts, however long.
struct FrameIntervals {
  static constexpr double kStallMs = 100.0;
  static constexpr int kLongest = 5;  // the longest intervals kept with their place
  // Buckets of the paced intervals by how far they exceed the period (ms).
  static constexpr int kBuckets = 6;
  static constexpr double kBucketLimits[kBuckets - 1] = {0.5, 1.0, 2.0, 5.0, 14.0};
  struct LongFrame {
    double ms = 0, drawingMs = 0;  // the interval, and the work before its wait
    int32_t timelineMs = -1;       // the timeline's time of the frame (-1: not playing)
  };
  uint64_t frames = 0, last = 0, counted = 0, loading = 0, stalls = 0;
  bool lastWasLoading = false;
  double sum = 0, sumSquares = 0, longest = 0;  // milliseconds, of the counted intervals
  uint64_t buckets[kBuckets] = {};
  LongFrame longestFrames[kLongest];  // longest first
};
// Counts a frame shown at `now` (monotonic nanoseconds) whose work ended at
// `workDone`; `loadingScreen` for a progress screen; `periodMs` is the paced
// period (0: free) and `timelineMs` the timeline's time, both for the summary.
void PACE_CountFrame(FrameIntervals* intervals, uint64_t now, bool loadingScreen = false, uint64_t workDone = 0,
                     double periodMs = 0, int32_t timelineMs = -1);
// Mean and standard deviation of the counted intervals in milliseconds (0 without any).
double PACE_MeanMs(const FrameIntervals& intervals);
double PACE_DeviationMs(const FrameIntervals& intervals);

// Marks the frame about to be presented as a loading screen: shown at once,
// the deadlines start again after it and its intervals are counted apart.
// Called by the progress screens before FRAME_Present.
void FRAME_PaceLoadingScreen();
// Waits until the current frame may be shown (the MaxFps setting); called by
// FRAME_Present just before the screen is handed to the window.
void FRAME_Pace();
// Writes the log lines "Frame pacing: ..." (rate, frames, mean and spread of
// the intervals, the long ones and where they were) and forgets them; called
// by the engine's close.
void FRAME_PaceReport();
