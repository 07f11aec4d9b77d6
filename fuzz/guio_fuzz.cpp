// Fuzz target: GUIO scripts and the timeline they build. Any text parses or
// is refused with exactly one error box; a script that parses plays to its
// end (or for a bounded number of frames) on a clock that moves a hundredth
// of the timeline per frame, calling only registered functions.
#include "fuzz/fuzz_support.h"
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "runtime/globals.h"
#include "runtime/settings.h"

#include <algorithm>

namespace {

uint32_t ticks = 0, step = 1;
int frames = 0, calls = 0, boxes = 0, fatals = 0;
uint32_t frame[64 * 48];

uint32_t Ticks() { return ticks; }
uint64_t Counter() { return ticks; }
uint64_t Frequency() { return 1000; }
uint64_t Stamp() { return uint64_t{ticks} * 1000; }
void Sleep(uint32_t ms) { ticks += ms; }
const SYS_Clock kClock = {Ticks, Counter, Frequency, Stamp, Sleep};

void Present() {
  ticks += step;
  if (++frames >= 300) GBL_Quit = true;
}
bool CurrentFrame(uint32_t** bits, int32_t* pixels) {
  *bits = frame;
  *pixels = 64 * 48;
  return true;
}
void Fatal(const char*) { ++fatals; }
void Box(const char*, const char*) { ++boxes; }
void Call(float) { ++calls; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  SYS_SetMessageBoxHook(Box);
  SYS_SetClock(&kClock);
  static const GUIO_Hooks hooks = {Present, nullptr, CurrentFrame};
  GUIO_SetHooks(&hooks);
  GUIO_SetFatalHandler(Fatal);
  GBL_Config.Priority = -1;  // keep the fuzzer's own thread priority
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  GUIO_Close();
  GUIO_SetStartOffset(0);
  GUIO_Init();
  for (const char* name : {"A", "B", "C", "D", "dunorScroll_Text", "VolumenDown"}) GUIO_AddPublicFunction(Call, name);
  boxes = fatals = 0;
  bool parsed = GUIO_ParseScript(reinterpret_cast<const char*>(data), static_cast<int>(size));
  if (!parsed) {
    FUZZ_Check(boxes == 1 && fatals <= 1, "a refused script gives one error box");
    return 0;
  }
  FUZZ_Check(boxes == 0 && fatals == 0, "a script that parses reports no error");
  GUIO_State state = GUIO_GetState();
  int64_t span = int64_t{state.timelineEnd} - std::min<int64_t>(state.startOffset, state.timelineEnd);
  step = static_cast<uint32_t>(std::clamp<int64_t>(span / 100, 1, INT32_MAX / 2));
  frames = calls = 0;
  GBL_Quit = false;
  GUIO_Run();
  GBL_Quit = false;
  FUZZ_Check(frames <= 300, "the run is bounded");
  return 0;
}
