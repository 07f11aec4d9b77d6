// The capture's frame clock: time counted in units of 1 / (1000 × fps)
// seconds, so that one frame (1000 units) and one millisecond (fps units) are
// both whole numbers and nothing drifts. The program's tick count, performance
// counter and time-stamp counter are read from it; sleeps and presented
// frames move it on. Frame k of a capture is shown at k / fps seconds.
// Depends on: nothing.
#pragma once
#include <cstdint>

constexpr uint64_t CAP_UNITS_PER_FRAME = 1000;
// The time-stamp counter of the frame clock runs at a nominal 1 GHz.
constexpr uint64_t CAP_TIME_STAMP_HZ = 1000000000;

struct CAP_Clock {
  uint32_t fps;    // frames per second, 1 or more
  uint64_t units;  // time since the capture began
};

// Milliseconds, rounded down and wrapping at 2^32 like GetTickCount.
uint32_t CAP_TickCount(const CAP_Clock& clock);
// Performance counter (the units themselves) and its frequency (1000 × fps).
uint64_t CAP_PerfCounter(const CAP_Clock& clock);
uint64_t CAP_PerfFrequency(const CAP_Clock& clock);
// Time-stamp counter ticks at CAP_TIME_STAMP_HZ, rounded down.
uint64_t CAP_TimeStamp(const CAP_Clock& clock);
// Units that `milliseconds` of sleep move the clock on.
uint64_t CAP_UnitsOfMilliseconds(const CAP_Clock& clock, uint32_t milliseconds);
// Index of the first audio sample at or after `units` at `rate` samples per second.
uint64_t CAP_SampleAt(const CAP_Clock& clock, uint64_t units, uint32_t rate);
// The first frame at or after `microseconds` of video time.
uint64_t CAP_FirstFrameAtOrAfter(uint64_t microseconds, uint32_t fps);
// Frame k's time in milliseconds, rounded to the nearest.
uint64_t CAP_FrameMilliseconds(uint64_t frame, uint32_t fps);
