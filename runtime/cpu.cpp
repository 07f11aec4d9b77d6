// CPU speed and thread priority.
#include "runtime/cpu.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/sys.h"

double MISC_CpuSpeed() {
  LOG_Begin("Testing CPU speed!");
  uint32_t t0 = SYS_GetTickCount();
  uint64_t c0 = SYS_ReadTimeStamp();
  SYS_Sleep(2000);
  uint64_t c1 = SYS_ReadTimeStamp();
  uint32_t t1 = SYS_GetTickCount();

  int priority = GBL_Config.Priority;
  if (priority >= 0 && priority <= 5 && !SYS_SetThreadPriority(GBL_Thread.load(), priority))
    LOG_Message("Thread priority %i refused by the system, keeping the current one", priority);

  uint32_t elapsed = t1 - t0;
  // A clock that did not move would divide by zero; report 0 then.
  double rate = elapsed ? static_cast<double>(c1 - c0) / static_cast<double>(elapsed) : 0.0;
  LOG_Message("CPU Speed(Cicle to Tick) = %3.3f Mhz", rate * 0.001);
  LOG_End();
  return rate;
}
