// Configuration file: key order and defaults.
#include "shell/config.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/ini.h"

#include <cstdio>

namespace {

constexpr const char* kScreen = "screen";
constexpr const char* kConfig = "config";
constexpr const char* kTriangle = "pctriangle";

int ReadInt(const char* section, const char* key, int defaultValue) {
  return SYS_GetPrivateProfileInt(section, key, defaultValue, CFG_FILE_NAME);
}

int32_t ReadBool(const char* section, const char* key, int defaultValue) {
  return ReadInt(section, key, defaultValue) != 0 ? 1 : 0;
}

template <size_t N>
void ReadText(const char* section, const char* key, const char* defaultValue, char (&out)[N]) {
  SYS_GetPrivateProfileString(section, key, defaultValue, out, N, CFG_FILE_NAME);
}

void WriteInt(const char* section, const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  SYS_WritePrivateProfileString(section, key, text, CFG_FILE_NAME);
}

void WriteText(const char* section, const char* key, const char* value) {
  SYS_WritePrivateProfileString(section, key, value, CFG_FILE_NAME);
}

// "DefaultScreenWidth" + 3 -> "DefaultScreenWidth3"
const char* IndexedKey(char* buffer, size_t size, const char* key, int index) {
  std::snprintf(buffer, size, "%s%d", key, index);
  return buffer;
}

void LoadScreenList(TConfig& cfg) {
  // The list has 64 slots and the last one always ends it, so at most 63 entries.
  int count = cfg.DefaultScreenCount;
  if (count < 0) count = 0;
  if (count > CFG_SCREEN_LIST_SIZE - 1) count = CFG_SCREEN_LIST_SIZE - 1;
  char key[64];
  for (int n = 0; n < count; ++n) {
    TScreenEntry& entry = cfg.Screens[n];
    entry.width = ReadInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenWidth", n), cfg.DefaultWidth);
    entry.height = ReadInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenHeight", n), cfg.DefaultHeight);
    entry.bpp = ReadInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenBpp", n), cfg.DefaultBpp);
  }
  cfg.Screens[count] = TScreenEntry{0, 0, 0};
}

}  // namespace

bool CFG_Load() {
  TConfig& cfg = GBL_Config;
  cfg.Save = ReadBool(kConfig, "Save", 0);

  cfg.No8bpp = ReadBool(kScreen, "No8bpp", 1);
  cfg.FixedScreen = ReadBool(kScreen, "FixedScreen", 1);
  cfg.FixedScaled = ReadBool(kScreen, "FixedScaled", 0);
  cfg.FixedWidth = ReadInt(kScreen, "FixedWidth", 400);
  cfg.FixedHeight = ReadInt(kScreen, "FixedHeight", 300);
  cfg.DefaultWidth = ReadInt(kScreen, "DefaultWidth", 400);
  cfg.DefaultHeight = ReadInt(kScreen, "DefaultHeight", 300);
  cfg.DefaultBpp = static_cast<uint8_t>(ReadInt(kScreen, "DefaultBpp", 32));
  cfg.DefaultScreenCount = ReadInt(kScreen, "DefaultScreenCount", 0);
  LoadScreenList(cfg);

  cfg.TDFEnabled = ReadBool(kConfig, "TDFEnabled", 1);
  ReadText(kConfig, "TDFFile", "dunor3.tdf", cfg.TDFFile);
  ReadText(kConfig, "Caption", "(- Dunor-3 Intro -)", cfg.Caption);
  ReadText(kConfig, "ScrollText", "Talorvex presents Dunor-3 Intro", cfg.ScrollText);
  ReadText(kConfig, "Music", "dunor3.it", cfg.Music);
  cfg.Menu = ReadBool(kConfig, "Menu", 1);
  cfg.FullScreen = ReadBool(kConfig, "FullScreen", 0);
  cfg.Profile = ReadBool(kConfig, "Profile", 0);
  cfg.Sound = ReadBool(kConfig, "Sound", 1);
  cfg.Looped = ReadBool(kConfig, "Looped", 0);
  cfg.MMX = ReadBool(kConfig, "MMX", 1);
  cfg.Logs = ReadBool(kConfig, "Logs", 0);
  cfg.SoundVolume = ReadInt(kConfig, "SoundVolume", 255);
  cfg.SoundFlags = ReadInt(kConfig, "SoundFlags", 6);
  cfg.SoundQuality = ReadInt(kConfig, "SoundQuality", 44100);
  cfg.Priority = ReadInt(kConfig, "Priority", 1);
  cfg.MaxFps = ReadInt(kConfig, "MaxFps", 70);
  cfg.Fps = ReadBool(kConfig, "Fps", 0);

  cfg.Texel = ReadInt(kTriangle, "Texel", 16);

  if (!GBL_MMXDetected) cfg.MMX = 0;
  return true;
}

void CFG_Save() {
  const TConfig& cfg = GBL_Config;
  WriteText("00 Touching This File Is Very Dangerous 00", "Do it At your own risk!",
            "Make a backup of this file before touch anything");

  WriteInt(kScreen, "No8bpp", cfg.No8bpp);
  WriteInt(kScreen, "FixedScreen", cfg.FixedScreen);
  WriteInt(kScreen, "FixedScaled", cfg.FixedScaled);
  WriteInt(kScreen, "FixedWidth", cfg.FixedWidth);
  WriteInt(kScreen, "FixedHeight", cfg.FixedHeight);
  WriteInt(kScreen, "DefaultWidth", cfg.DefaultWidth);
  WriteInt(kScreen, "DefaultHeight", cfg.DefaultHeight);
  WriteInt(kScreen, "DefaultBpp", cfg.DefaultBpp);

  int count = 0;
  char key[64];
  while (count < CFG_SCREEN_LIST_SIZE - 1 && cfg.Screens[count].width != 0) {
    const TScreenEntry& entry = cfg.Screens[count];
    WriteInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenWidth", count), entry.width);
    WriteInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenHeight", count), entry.height);
    WriteInt(kScreen, IndexedKey(key, sizeof(key), "DefaultScreenBpp", count), entry.bpp);
    ++count;
  }
  WriteInt(kScreen, "DefaultScreenCount", count);

  WriteInt(kConfig, "TDFEnabled", cfg.TDFEnabled);
  WriteText(kConfig, "TDFFile", cfg.TDFFile);
  WriteText(kConfig, "Caption", cfg.Caption);
  WriteText(kConfig, "ScrollText", cfg.ScrollText);
  WriteText(kConfig, "Music", cfg.Music);
  WriteInt(kConfig, "Menu", cfg.Menu);
  WriteInt(kConfig, "FullScreen", cfg.FullScreen);
  WriteInt(kConfig, "Profile", cfg.Profile);
  WriteInt(kConfig, "Sound", cfg.Sound);
  WriteInt(kConfig, "Looped", cfg.Looped);
  WriteInt(kConfig, "MMX", cfg.MMX);
  WriteInt(kConfig, "Logs", cfg.Logs);
  WriteInt(kConfig, "SoundVolume", cfg.SoundVolume);
  WriteInt(kConfig, "SoundFlags", cfg.SoundFlags);
  WriteInt(kConfig, "SoundQuality", cfg.SoundQuality);
  WriteInt(kConfig, "Priority", cfg.Priority);
  WriteInt(kConfig, "MaxFps", cfg.MaxFps);
  WriteInt(kConfig, "Fps", cfg.Fps);

  WriteInt(kTriangle, "Texel", cfg.Texel);
  WriteInt(kConfig, "Save", cfg.Save);
}
