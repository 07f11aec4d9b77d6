// The production main: the demo thread's work. It starts the engine, loads every
// scene behind progress screens, registers the public functions, plays the
// script "dunor3.tgf" and tears everything down in a fixed order.
// Depends on: shell (engine, scene table), scenes, guio, profile, video, runtime, platform (clock).
#pragma once
#include <cstdint>

// Runs the production on the demo thread; the arguments are not used further.
void DEMO_Main(int count, char** arguments);
// Draws and presents one progress screen: "Wait" and points with a 0 at point
// `position` (0-9), glowing, then waits 50 ms. Needs the scroll text's font.
void DEMO_Progress(int32_t position);
// Draws the progress screen into the current view without presenting it.
void DEMO_DrawProgress(int32_t position);
// The progress text for `position`: "Wait............." with its character
// position + 5 replaced by "0". `text` holds at least 18 bytes.
void DEMO_ProgressText(int32_t position, char* text);
// Test hook: called with the position of every progress screen as it is shown
// (null for none).
extern void (*DEMO_ProgressObserver)(int32_t position);
