// VIEWFAST start-up service.
#include "scene3d/viewfast.h"
#include "runtime/log.h"

namespace {
// Logs a start-up line and holds one step value, handed back exactly as stored.
uint32_t texelStep = 0;
}

bool VIEWFAST_Init() {
  LOG_Message("Initializing VIEWFAST");
  return true;
}

void VIEWFAST_SetTexel(uint32_t step) { texelStep = step; }

uint32_t VIEWFAST_GetTexel() { return texelStep; }
