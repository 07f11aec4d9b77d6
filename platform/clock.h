// Clock: every read of time in the program goes through here, so that tests
// (and a later frame-by-frame capture mode) can drive time themselves.
// Depends on: nothing portable; the real clock uses the OS monotonic clock.
#pragma once
#include <cstdint>

// A set of time sources. Tests install their own with SYS_SetClock.
struct SYS_Clock {
  uint32_t (*tickCount)();        // milliseconds, wraps like GetTickCount
  uint64_t (*perfCounter)();      // high-resolution counter
  uint64_t (*perfFrequency)();    // counter ticks per second
  uint64_t (*timeStamp)();        // processor time-stamp counter (RDTSC)
  void (*sleep)(uint32_t ms);     // pause the calling thread
};

// Milliseconds since an arbitrary start; used by the log-free timing code and the timeline.
uint32_t SYS_GetTickCount();
// High-resolution counter and its frequency; used by the profiler.
uint64_t SYS_QueryPerformanceCounter();
uint64_t SYS_QueryPerformanceFrequency();
// Processor time-stamp counter; used by the CPU speed measurement and the profiler.
uint64_t SYS_ReadTimeStamp();
// Sleeps the calling thread for ms milliseconds.
void SYS_Sleep(uint32_t ms);

// Nanoseconds on the system's monotonic clock (always the real one); frame pacing.
uint64_t SYS_MonotonicNanoseconds();
// Sleeps until the monotonic clock reads `deadline` nanoseconds (an absolute
// deadline, so that a late wake-up does not shift the next one); at once when
// it has passed.
void SYS_SleepUntil(uint64_t deadline);
// True while the real clock runs (no test or frame clock installed).
bool SYS_ClockIsReal();

// Replaces the time sources (null restores the real clock). Tests call this.
void SYS_SetClock(const SYS_Clock* clock);
// The real clock, for tests that wrap it.
const SYS_Clock& SYS_RealClock();
