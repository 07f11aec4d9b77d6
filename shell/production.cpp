// Production main.
#include "shell/production.h"
#include "runtime/globals.h"
#include "platform/clock.h"

void DEMO_Main(int, char**) {
  // Temporary stand-in until the engine and its scenes exist: wait for the end of the run.
  while (!GBL_Quit) SYS_Sleep(10);
}
