// Music playback: one module or stream file, started with the timeline, with a
// 0-255 volume. Every operation does nothing while the music system is off.
// Depends on: runtime (log), platform audio.
#pragma once

// Current output volume 0-255; 0 while the music system is off.
int MUSIC_GetVolume();
// Sets the output volume 0-255 (nothing while the music system is off).
void MUSIC_SetVolume(int volume);
