// Engine start-up and teardown, in the production's fixed order, with the
// steps whose subsystems exist: display, main view, frame-rate counter and profiler.
// Depends on: video (surfaces, view, select), profile (profiler, fps), runtime (log, settings).
#pragma once

struct View;

// The main view: the frame every scene draws into; current from start to teardown.
extern View* ENGINE_MainView;

// Opens the display, creates the main view and makes it current, starts the
// frame-rate counter and the profiler. False at the first failing step (which
// has reported itself), leaving what was made so far. First step of DEMO_Main.
bool ENGINE_Init();
// Closes the profiler, frees the main view and closes the display. Last step of DEMO_Main.
void ENGINE_Close();
