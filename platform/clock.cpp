// Clock: real time sources and the switch that lets tests replace them.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

uint64_t MonotonicNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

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
std::atomic<const SYS_Clock*> currentClock{&kRealClock};

}  // namespace

uint32_t SYS_GetTickCount() { return currentClock.load()->tickCount(); }
uint64_t SYS_QueryPerformanceCounter() { return currentClock.load()->perfCounter(); }
uint64_t SYS_QueryPerformanceFrequency() { return currentClock.load()->perfFrequency(); }
uint64_t SYS_ReadTimeStamp() { return currentClock.load()->timeStamp(); }
void SYS_Sleep(uint32_t ms) { currentClock.load()->sleep(ms); }

void SYS_SetClock(const SYS_Clock* clock) { currentClock.store(clock ? clock : &kRealClock); }
const SYS_Clock& SYS_RealClock() { return kRealClock; }
