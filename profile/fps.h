// Frame-rate counter: measures frames per second every 32 frames and prints
// the rate at the top-left corner of the screen. F12 switches it (GBL_ShowFps).
// Depends on: video/debug_text.h, runtime/globals.h, platform (clock, window).
#pragma once

// Sets the shown flag and takes the first counter reading. Engine start.
void FPS_Init(bool shown);
// Counts a frame and draws the rate; called by the frame presentation.
void FPS_Paint();
// The last measured rate (0 until 32 frames have passed).
float FPS_Rate();
// Frames counted since the last measurement (the frame pacing's closing line
// compares the rate with the intervals of the same frames).
unsigned FPS_FramesSinceMeasure();
