// Music playback. Temporary: only the volume interface exists until the audio
// layer lands; the music system stays off, so the volume reads 0.
#include "music/music.h"

int MUSIC_GetVolume() { return 0; }

void MUSIC_SetVolume(int) {}
