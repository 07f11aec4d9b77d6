// Frame pacing: the demo thread hands at most MaxFps frames per second to the
// screen, waiting for absolute deadlines on the monotonic clock (next =
// previous + 1 / MaxFps), so that waits neither drift nor busy-loop; after a
// stall the deadlines start again from the present. MaxFps 0 leaves the rate
// free. The timeline keeps reading its own clock, so pictures stay on the
// music whatever the rate; a frame clock (capture, tests) is never paced.
// Depends on: platform (clock), runtime (log).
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
// it: at once for the first frame and after a stall (a frame more than one
// period late), else the pending deadline.
uint64_t PACE_Deadline(FramePacer* pacer, uint64_t now);

// Interval statistics of the frames handed to the screen, for the closing log
// line. Gaps of more than kStallMs (loading screens) are counted apart.
struct FrameIntervals {
  static constexpr double kStallMs = 100.0;
  uint64_t frames = 0, last = 0, stalls = 0, counted = 0;
  double sum = 0, sumSquares = 0, longest = 0;  // milliseconds, of the counted intervals
};
// Counts a frame shown at `now` (monotonic nanoseconds).
void PACE_CountFrame(FrameIntervals* intervals, uint64_t now);
// Mean and standard deviation of the counted intervals in milliseconds (0 without any).
double PACE_MeanMs(const FrameIntervals& intervals);
double PACE_DeviationMs(const FrameIntervals& intervals);

// Waits until the current frame may be shown (the MaxFps setting); called by
// FRAME_Present just before the screen is handed to the window.
void FRAME_Pace();
// Writes the log line "Frame pacing: ..." (rate, frames, mean and spread of
// the intervals) and forgets them; called by the engine's close.
void FRAME_PaceReport();
