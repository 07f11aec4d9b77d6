// The start-up steps that intro and capture share, so that a step added for
// one runs in the other: what the processor offers, then, once the
// configuration and the display are settled, the run's own state (the code
// paths used, the log, the key table and the quit flag).
// Depends on: runtime, platform, video (the frame's size).
#pragma once
#include <cstdint>

// Finds what the processor offers (GBL_MMXDetected); first, before the
// configuration, which may not ask for what the processor lacks.
void SHELL_DetectProcessor();
// The threads that draw the full-frame passes of frames of this size: the
// setting `Threads` when it is above 0, else as many as the frame's size
// gains from (one for small frames, one per core from about 1920x1080).
int32_t SHELL_DrawingThreads(int32_t setting, uint32_t frameWidth, uint32_t frameHeight);
// Prepares the run: GBL_UseMMX from the configuration and the processor, the
// log started (to "log.txt" when `logToFile`), the worker pool of the
// full-frame passes at SHELL_DrawingThreads for the frame, no key down, GBL_Quit cleared.
// False when the log cannot start (nothing else is left to undo).
bool SHELL_PrepareRun(bool logToFile);
