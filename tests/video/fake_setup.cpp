// A stand-in for the setup dialog library: records every call in order and
// answers with values the test chooses. Built twice: complete, and without
// SETUP_GetPriority (FAKE_WITHOUT_PRIORITY).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// One log for all the exported functions; each entry ends in a semicolon, so two calls read as
// "GetDriver;GetMMX;".
std::string calls;
bool accept = true;
int32_t driver = 0, width = 0, height = 0;
uint8_t depth = 0, fullScreen = 0;

// Declared apart from its definition because GCC does not accept the attribute on the definition;
// it lets the compiler check the arguments against the format.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // An entry longer than 511 characters is cut, and the semicolon still follows it.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  calls += text;
  calls += ';';
}

}  // namespace

// C linkage and default visibility keep the functions visible under their plain names.
#define EXPORT extern "C" __attribute__((visibility("default")))

// Also empties the log, so it has to come before the calls a test wants to read back.
EXPORT void FAKE_Configure(int accepted, int32_t chosenDriver, int32_t w, int32_t h, uint8_t b, uint8_t full) {
  calls.clear();
  accept = accepted != 0;
  driver = chosenDriver;
  width = w;
  height = h;
  depth = b;
  fullScreen = full;
}
// The pointer leads into the live log, so the text has to be read or copied before the next
// recorded call.
EXPORT const char* FAKE_Calls() { return calls.c_str(); }

EXPORT void SETUP_AddDriver(const char* description) { Record("AddDriver(%s)", description); }
EXPORT void SETUP_AddResolution(int32_t w, int32_t h, int32_t b) { Record("AddResolution(%d,%d,%d)", w, h, b); }
// The arguments are only recorded. The getters answer from FAKE_Configure or from constants, never
// from what was passed here.
EXPORT bool SETUP_Init(int32_t d, int32_t w, int32_t h, int32_t b, int32_t full, int32_t looped, int32_t sound,
                       int32_t mmx) {
  Record("Init(%d,%d,%d,%d,%d,%d,%d,%d)", d, w, h, b, full, looped, sound, mmx);
  return accept;
}
EXPORT int32_t SETUP_GetDriver() { Record("GetDriver"); return driver; }
EXPORT void SETUP_GetResolution(int32_t* w, int32_t* h, uint8_t* b) {
  Record("GetResolution");
  *w = width;
  *h = height;
  *b = depth;
}
EXPORT bool SETUP_GetFullScreen() { Record("GetFullScreen"); return fullScreen != 0; }
// This getter and those below answer with constants that FAKE_Configure does not change.
EXPORT bool SETUP_GetLooped() { Record("GetLooped"); return true; }
EXPORT bool SETUP_GetSound() { Record("GetSound"); return false; }
EXPORT int32_t SETUP_GetSoundQuality() { Record("GetSoundQuality"); return 22050; }
EXPORT int32_t SETUP_GetSoundFlags() { Record("GetSoundFlags"); return 5; }
EXPORT int32_t SETUP_GetMMX() { Record("GetMMX"); return 0; }
#ifndef FAKE_WITHOUT_PRIORITY
EXPORT int32_t SETUP_GetPriority() { Record("GetPriority"); return 4; }
#endif
