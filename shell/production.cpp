// Production main.
#include "shell/production.h"
#include "music/music.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/clock.h"

void DEMO_Main(int, char**) {
  // Temporary stand-in until the engine and its scenes exist: play the music
  // (engine start-up and timeline start) and wait for the end of the run.
  if (GBL_Config.Sound) {
    MUSIC_Init(GBL_Config.SoundQuality, GBL_Config.SoundFlags);
    MUSIC_Load(GBL_Config.Music);
  }
  MUSIC_Play(0);
  while (!GBL_Quit) SYS_Sleep(10);
  if (GBL_Config.Sound) MUSIC_Free();
}
