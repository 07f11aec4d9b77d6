// Frame clock arithmetic, in integers throughout.
#include "tools/capture/frame_clock.h"

namespace {

// a × b / c rounded down, without overflow in the product.
uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

}  // namespace

// One millisecond is fps units, so at 60 fps the 1000 units of frame 1 read as 16.
uint32_t CAP_TickCount(const CAP_Clock& clock) { return static_cast<uint32_t>(clock.units / clock.fps); }

uint64_t CAP_PerfCounter(const CAP_Clock& clock) { return clock.units; }

uint64_t CAP_PerfFrequency(const CAP_Clock& clock) { return uint64_t{1000} * clock.fps; }

uint64_t CAP_TimeStamp(const CAP_Clock& clock) {
  return MulDiv(clock.units, CAP_TIME_STAMP_HZ, uint64_t{1000} * clock.fps);
}

uint64_t CAP_UnitsOfMilliseconds(const CAP_Clock& clock, uint32_t milliseconds) {
  return uint64_t{milliseconds} * clock.fps;
}

uint64_t CAP_SampleAt(const CAP_Clock& clock, uint64_t units, uint32_t rate) {
  uint64_t per = uint64_t{1000} * clock.fps;
  // Adding per - 1 rounds up, so adjoining spans of time share no sample: at 60 fps and 44100 Hz,
  // unit 1000 gives sample 735 and unit 1001 gives 736.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(units) * rate + per - 1) / per);
}

uint64_t CAP_FirstFrameAtOrAfter(uint64_t microseconds, uint32_t fps) {
  // Rounds up: at 60 fps, 16666 microseconds give frame 1 and 16667 give frame 2.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(microseconds) * fps + 999999) / 1000000);
}

// Adding half the divisor rounds to nearest: frame 1 at 60 fps is 2060 / 120 = 17.
uint64_t CAP_FrameMilliseconds(uint64_t frame, uint32_t fps) { return (frame * 2000 + fps) / (2 * uint64_t{fps}); }
