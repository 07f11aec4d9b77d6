// The production main: the demo thread's work. It starts the engine, loads every
// scene behind progress screens, registers the public functions, plays the
// script "dunor3.tgf" and tears everything down in a fixed order.
// Depends on: shell (engine, scene table), scenes, guio, profile, video, runtime, platform (clock).
#pragma once
#include <string>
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

// The script the production plays: named after the archive (TDFFile) with
// ".tgf" ("dunor3.tgf" for "dunor3.tdf"), so that another production's
// archive brings its own script.
std::string DEMO_ScriptName();
// Closes the scenes and starts those the script uses again, without progress
// screens: each scene's state is as after its first start. False when one
// cannot start (those started are closed again). The edit mode's jumps and
// reloads call it.
bool DEMO_ReloadScenes();
