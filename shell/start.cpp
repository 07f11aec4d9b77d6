// The start-up steps intro and capture share.
#include "shell/start.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/parallel.h"
#include "runtime/settings.h"
#include "platform/sys.h"

void SHELL_DetectProcessor() { GBL_MMXDetected = SYS_CpuHasMMX(); }

bool SHELL_PrepareRun(bool logToFile) {
  GBL_UseMMX = GBL_Config.MMX != 0 && GBL_MMXDetected;
  if (!LOG_Init(logToFile, "log.txt")) return false;
  PARALLEL_SetThreads(GBL_Config.Threads);
  LOG_Message("Drawing on %i threads (Threads=%i, %i cores)", PARALLEL_Threads(), GBL_Config.Threads,
              PARALLEL_Cores());
  for (auto& key : GBL_Keys) key = 0;
  GBL_Quit = false;
  return true;
}
