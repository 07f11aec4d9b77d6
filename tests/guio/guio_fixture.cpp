// Sequencer test fixture.
#include "tests/guio/guio_fixture.h"
#include "guio/script.h"
#include "platform/clock.h"
#include "runtime/globals.h"
#include "runtime/settings.h"

// The recorders and clock functions are plain function pointers with no object to reach, so what
// they share is static and SetUp resets it for each test.
uint32_t GuioTest::ticks = 0;
uint32_t GuioTest::frameStep = 0;
int GuioTest::frames = 0;
int GuioTest::musicStarts = 0;
std::vector<GuioCall> GuioTest::calls;
std::vector<std::string> GuioTest::fatalMessages;

namespace {

uint32_t Ticks() { return GuioTest::ticks; }
uint64_t Stamp() { return static_cast<uint64_t>(GuioTest::ticks) * 3000; }  // a 3 GHz processor
uint64_t Counter() { return GuioTest::ticks; }
uint64_t Frequency() { return 1000; }
// Sleeping just moves the scripted clock on, so waits in the sequencer take no real time.
void Sleep(uint32_t ms) { GuioTest::ticks += ms; }

const SYS_Clock kClock = {Ticks, Counter, Frequency, Stamp, Sleep};

}  // namespace

// The hooks and recorders the fixture installs.
struct GuioAccess : GuioTest {
  static void Present() {
    ++frames;
    ticks += frameStep;
  }
  static void Music() { ++musicStarts; }
  static void Fatal(const char* message) { fatalMessages.emplace_back(message); }
  // The id is a template argument because a callback receives nothing but the fraction; each N
  // makes a separate function with its own address.
  template <int N>
  static void Record(float fraction) {
    calls.push_back({N, fraction, GUIO_GetState().now, frames});
  }
};

void GuioTest::SetUp() {
  ticks = 1000;
  frameStep = 100;
  frames = musicStarts = 0;
  calls.clear();
  fatalMessages.clear();
  GBL_Quit = false;
  GBL_Config.Priority = -1;  // the tests keep their own thread priority
  // The clock, hooks and fatal handler are in place before GUIO_Init, and the log is cleared after
  // it, so tests see just their own lines.
  SYS_SetClock(&kClock);
  static const GUIO_Hooks hooks = {GuioAccess::Present, GuioAccess::Music, nullptr};
  GUIO_SetHooks(&hooks);
  GUIO_SetFatalHandler(GuioAccess::Fatal);
  GUIO_Init();
  log.clear();
}

void GuioTest::TearDown() {
  // The module is closed while its clock and hooks are still installed.
  GUIO_Close();
  GUIO_SetStartOffset(0);
  GUIO_SetHooks(nullptr);
  GUIO_SetFatalHandler(nullptr);
  SYS_SetClock(nullptr);
  GBL_Quit = false;
}

GUIO_Callback GuioTest::Recorder(int id) {
  static const GUIO_Callback routines[] = {GuioAccess::Record<0>, GuioAccess::Record<1>, GuioAccess::Record<2>,
                                           GuioAccess::Record<3>};
  // `id` is not checked and must be 0 to 3.
  return routines[id];
}

void GuioTest::RegisterRecorders() {
  const char* names[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) GUIO_AddPublicFunction(Recorder(i), names[i]);
}
