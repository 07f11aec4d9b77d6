// The start-up steps intro and capture share.
#include "shell/start.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/parallel.h"
#include "runtime/settings.h"
#include "platform/sys.h"
#include "video/select.h"

#include <algorithm>

void SHELL_DetectProcessor() { GBL_MMXDetected = SYS_CpuHasMMX(); }

int32_t SHELL_DrawingThreads(int32_t setting, uint32_t frameWidth, uint32_t frameHeight) {
  if (setting > 0) return std::min(setting, PARALLEL_MAX_THREADS);
  // Waking a worker costs about what a quarter of a megapixel's passes take:
  // a 400x300 frame draws on the demo thread alone (waking seven workers
  // several times a frame tripled its processor time), 1920x1080 and larger
  // frames use every core.
  constexpr uint64_t kPixelsPerThread = 256 * 1024;
  uint64_t wanted = uint64_t{frameWidth} * frameHeight / kPixelsPerThread;
  return static_cast<int32_t>(std::clamp<uint64_t>(wanted, 1, static_cast<uint64_t>(PARALLEL_Cores())));
}

bool SHELL_PrepareRun(bool logToFile) {
  GBL_UseMMX = GBL_Config.MMX != 0 && GBL_MMXDetected;
  if (!LOG_Init(logToFile, "log.txt")) return false;
  PARALLEL_SetThreads(SHELL_DrawingThreads(GBL_Config.Threads, VIDEO_FrameWidth, VIDEO_FrameHeight));
  LOG_Message("Drawing on %i threads (Threads=%i, %i cores)", PARALLEL_Threads(), GBL_Config.Threads,
              PARALLEL_Cores());
  for (auto& key : GBL_Keys) key = 0;
  GBL_Quit = false;
  return true;
}
