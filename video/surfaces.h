// Display set-up: opens the chosen device in one of three arrangements
// (windowed; full screen scaled; full screen flipping) and releases it again.
// Depends on: video (select, ddraw_result), runtime (log, settings), platform/display.h, platform/window.h.
#pragma once
#include "platform/display.h"

extern DD_Object* VIDEO_DirectDraw;   // the display object, or null
extern DD_Surface* VIDEO_Primary;     // the screen, or null
extern DD_Surface* VIDEO_BackBuffer;  // the surface frames are converted into, or null
extern DD_Clipper* VIDEO_Clipper;     // the windowed clipper, or null

// Builds the arrangement for the chosen device and mode; false (with an error box)
// when a step fails, with everything made so far released. First step of the engine start.
bool VIDEO_Open();
// Releases surfaces, clipper and display object; last step of the engine shutdown.
void VIDEO_Close();
