// Clock: real time sources and the switch that lets tests replace them.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The cast to 64 bits
// comes before the multiplication because 5 s is already more than 32 bits can hold.
uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The cast keeps the low 32 bits, so the count returns to 0 after 4294967296 ms, about 49.7 days;
// measure spans by unsigned subtraction.
uint32_t RealTickCount() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000u); }
uint64_t RealPerfCounter() { return MonotonicNanoseconds(); }
uint64_t RealPerfFrequency() { return 1000000000u; }

uint64_t RealTimeStamp() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return MonotonicNanoseconds();
#endif
}

void RealSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const SYS_Clock kRealClock = {RealTickCount, RealPerfCounter, RealPerfFrequency, RealTimeStamp, RealSleep};
// Holds a pointer, not a copy, so an installed clock must outlive its use. Being atomic, it can be
// swapped while other threads read the time.
std::atomic<const SYS_Clock*> currentClock{&kRealClock};

}  // namespace

uint32_t SYS_GetTickCount() { return currentClock.load()->tickCount(); }
uint64_t SYS_QueryPerformanceCounter() { return currentClock.load()->perfCounter(); }
uint64_t SYS_QueryPerformanceFrequency() { return currentClock.load()->perfFrequency(); }
uint64_t SYS_ReadTimeStamp() { return currentClock.load()->timeStamp(); }
void SYS_Sleep(uint32_t ms) { currentClock.load()->sleep(ms); }

uint64_t SYS_MonotonicNanoseconds() { return MonotonicNanoseconds(); }

void SYS_SleepUntil(uint64_t deadline) {
  // 2500000000 splits into 2 s and 500000000 ns. A signal ends the sleep with EINTR, and repeating
  // the call with the same absolute time adds no delay.
  timespec at{static_cast<time_t>(deadline / 1000000000u), static_cast<long>(deadline % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

bool SYS_ClockIsReal() { return currentClock.load() == &kRealClock; }

void SYS_SetClock(const SYS_Clock* clock) { currentClock.store(clock ? clock : &kRealClock); }
const SYS_Clock& SYS_RealClock() { return kRealClock; }
