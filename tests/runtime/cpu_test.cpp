// CPU speed measurement against a scripted clock, and the demo thread's priority.
#include "runtime/cpu.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "tests/support/capture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

// Only Sleep moves these two values, so the measured rate does not depend on the speed of the
// machine. Their nonzero starts make a result taken from absolute readings instead of differences
// come out wrong.
std::atomic<uint32_t> fakeTicks{1000};
std::atomic<uint64_t> fakeStamp{5000};
uint32_t Ticks() { return fakeTicks; }
uint64_t Stamp() { return fakeStamp; }
void Sleep(uint32_t ms) {
  fakeTicks += ms;
  // Widened before multiplying, because a 32-bit product would overflow from 2864 ms on. A sleep
  // of 100 ms adds 100 ticks and 150000000 counts, a quotient of 1500000.
  fakeStamp += uint64_t{ms} * 1500000u;  // a 1.5 GHz counter
}

TEST(CpuSpeed, MeasuresCounterTicksPerMillisecond) {
  SYS_Clock clock = SYS_RealClock();
  clock.tickCount = Ticks;
  clock.timeStamp = Stamp;
  clock.sleep = Sleep;
  SYS_SetClock(&clock);
  GBL_Config.Priority = 99;  // out of range: unchanged
  LogCapture capture;
  double rate = MISC_CpuSpeed();
  SYS_SetClock(nullptr);
  EXPECT_DOUBLE_EQ(rate, 1500000.0);
  EXPECT_TRUE(capture.contains("[- Testing CPU speed! -]"));
  // 1500000 counts per millisecond are 1.5e9 per second, hence 1500.000 Mhz.
  EXPECT_TRUE(capture.contains("  (") && capture.contains(") - CPU Speed(Cicle to Tick) = 1500.000 Mhz\n"));
}

struct PriorityCase {
  int priority;
  int nice;
};

class ThreadPriority : public ::testing::TestWithParam<PriorityCase> {};

struct NiceProbe {
  std::atomic<bool> priorityApplied{false};
  // Lies outside the nice range of -20 to 19, so a value that was never written cannot pass for a
  // result.
  int observed = -100;
};

// Waits until the test has set the priority, then reads the thread's own nice value.
void RecordNice(void* arg) {
  auto* probe = static_cast<NiceProbe*>(arg);
  while (!probe->priorityApplied) usleep(1000);
  // On Linux the nice value belongs to a thread, and PRIO_PROCESS accepts a thread id.
  probe->observed = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST_P(ThreadPriority, MapsToNiceValues) {
  NiceProbe probe;
  SYS_Thread* thread = SYS_StartThread(RecordNice, &probe);
  ASSERT_NE(thread, nullptr);
  bool applied = SYS_SetThreadPriority(thread, GetParam().priority);
  // Set even when the priority was refused: RecordNice would otherwise loop forever and the join
  // would not return. The skip comes after the join because the thread uses the probe on this
  // stack.
  probe.priorityApplied = true;
  SYS_JoinThread(thread);
  if (!applied) GTEST_SKIP() << "raising the priority needs privileges here";
  EXPECT_EQ(probe.observed, GetParam().nice);
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadPriority,
                         ::testing::Values(PriorityCase{0, 10}, PriorityCase{1, 5}, PriorityCase{4, -10}),
                         [](const auto& info) {
                           return CaseName("priority " + std::to_string(info.param.priority) + " nice " +
                                           std::to_string(info.param.nice));
                         });

}  // namespace
