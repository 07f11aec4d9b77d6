// A clock that tests step by hand: milliseconds in MANUAL_Ticks, the counters
// derived from them (a 1 MHz counter, a 1 GHz time stamp), and sleeps that
// move it on. SYS_SetClock(&kManualClock) puts it in place.
#pragma once
#include "platform/clock.h"

#include <cstdint>

inline uint32_t MANUAL_Ticks = 0;
inline const SYS_Clock kManualClock = {
    [] { return MANUAL_Ticks; },                       // tickCount
    [] { return uint64_t{MANUAL_Ticks} * 1000; },      // perfCounter
    [] { return uint64_t{1000000}; },                  // perfFrequency
    [] { return uint64_t{MANUAL_Ticks} * 1000000; },   // timeStamp
    [](uint32_t ms) { MANUAL_Ticks += ms; }};          // sleep
