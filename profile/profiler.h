// Profiler: counts time-stamp counter ticks per named section between two frame
// presentations and paints the result over the screen as a bar with a legend.
// F8 switches it (GBL_ShowProfile).
// Depends on: video (surfaces, select), runtime (log, memory, globals), platform (clock, display, window).
#pragma once
#include <cstdint>

// One section of the frame.
struct ProfileSection {
  uint32_t total;       // ticks summed over the frame
  uint32_t begin, end;  // low 32 bits of the counter
  uint32_t calls;
  uint32_t colour;      // a COLORREF (0x00BBGGRR)
  char name[256];
};

// Profiler state (one instance).
struct ProfileState {
  bool frameOpen;
  ProfileSection* sections;
  uint32_t count, current;
  uint32_t frameStart, frameEnd, frameTime, overhead;
};
extern ProfileState PROFILE_State;

// Allocates `count` sections, measures the cost of one begin/end pair, and sets
// profiling on or off. Engine start.
void PROFILE_Init(uint32_t count, bool on);
// Frees the sections. Engine shutdown.
void PROFILE_Close();
// Names a section and gives it a COLORREF; ignored beyond the section count.
void PROFILE_SetSection(uint32_t index, const char* name, uint32_t colour);
// Starts a frame: clears the sections and takes the frame start (frame presentation).
void PROFILE_BeginFrame();
// Takes the frame end (frame presentation, before the paint).
void PROFILE_EndFrame();
// Starts timing section `index`.
void PROFILE_Begin(uint32_t index);
// Ends the section last begun and adds its time.
void PROFILE_End();
// Paints the bar and the legend on the screen for the frame just ended.
void PROFILE_Paint();
