// VIEWFAST: the fast view set-up of the renderer, announced at engine start, and
// the texture-mapper step taken from the configuration.
// Depends on: runtime/log.h.
#pragma once
#include <cstdint>

// Announces the fast view set-up in the log; always succeeds. Called once by the
// engine start-up after FASTMATH_Init.
bool VIEWFAST_Init();
// Keeps the texture-mapper step of the configuration (4, 8, 16, 32 or 64).
// Called once by the engine start-up after the renderer.
void VIEWFAST_SetTexel(uint32_t step);
// The step kept by VIEWFAST_SetTexel (0 before); no drawing routine reads it yet,
// every triangle being flat-coloured.
uint32_t VIEWFAST_GetTexel();
