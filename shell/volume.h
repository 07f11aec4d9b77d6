// The production's two volume functions, placed on the timeline by the script:
// "GetVolumen" remembers the music volume and "VolumenDown" fades the music from
// it. Registered with the sequencer by the production main.
// Depends on: music.
#pragma once
#include <cstdint>

// Volume remembered by "GetVolumen"; 0 at start. Demo thread only.
extern uint32_t DEMO_StoredVolume;

// Public function "GetVolumen": stores the current music volume (0 while the music
// is off); the fraction is ignored.
void DEMO_GetVolumen(float fraction);
// Public function "VolumenDown": sets the volume to V - V × fraction (V the stored
// volume), computed in double precision and truncated toward zero, so that the
// music fades out as the fraction goes from 0 to 1.
void DEMO_VolumenDown(float fraction);
