// Volume public functions of the production.
#include "shell/volume.h"
#include "music/music.h"

uint32_t DEMO_StoredVolume = 0;

void DEMO_GetVolumen(float) { DEMO_StoredVolume = static_cast<uint32_t>(MUSIC_GetVolume()); }

void DEMO_VolumenDown(float fraction) {
  const double stored = DEMO_StoredVolume;
  const double volume = stored - stored * static_cast<double>(fraction);
  // A fraction far outside 0-1 (or not a number) gives no representable volume;
  // converting it would be undefined, and the audio layer refuses such values anyway.
  if (!(volume > -2147483648.0 && volume < 2147483648.0)) return;
  MUSIC_SetVolume(static_cast<int>(volume));
}
