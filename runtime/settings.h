// The program's settings as read from tavolen.cfg and changed by the command line
// and the setup dialog. One record for the process; filled by CFG_Load (shell/).
// Depends on: nothing.
#pragma once
#include <cstdint>

constexpr int CFG_SCREEN_LIST_SIZE = 64;  // the last slot always ends the list

// One entry of the screen list handed to the setup dialog; width 0 ends the list.
struct TScreenEntry {
  int32_t width, height, bpp;
};

struct TConfig {
  // [screen]
  int32_t No8bpp, FixedScreen, FixedScaled, FixedWidth, FixedHeight;
  int32_t DefaultWidth, DefaultHeight;
  uint8_t DefaultBpp;
  int32_t DefaultScreenCount;
  TScreenEntry Screens[CFG_SCREEN_LIST_SIZE];
  // [config]
  int32_t TDFEnabled;
  char TDFFile[512];
  char Caption[512];
  char ScrollText[512];
  char Music[256];
  int32_t Menu, FullScreen, Profile, Sound, Looped, MMX, Logs;
  int32_t SoundVolume, SoundFlags, SoundQuality, Priority, MaxFps, Fps;
  int32_t Threads;  // threads of the full-frame passes: 0 as many as the frame gains from, 1 the demo thread alone
  int32_t Save;
  // [pctriangle]
  int32_t Texel;
};

// The settings of this run.
extern TConfig GBL_Config;
// Set by "-gay": the scroll text scene reads "gay.txt" instead of "texte.txt".
extern bool GBL_AltScrollText;
