// The twelve exports of libtavolen.so: the library's one dialog object and
// the results that the getters report, both living from load to unload.
#include "setup/setup.h"

#include "setup/dialog_logic.h"
#include "setup/dialog_window.h"

namespace {
TSetupDialog dialog;    // tables and dialog state
TSetupResults results;  // what the getters report
}  // namespace

extern "C" {

void SETUP_AddDriver(const char* description) { SETUPDLG_AddDriver(dialog, description); }

void SETUP_AddResolution(int32_t width, int32_t height, int32_t depth) {
  SETUPDLG_AddResolution(dialog, width, height, depth);
}

bool SETUP_Init(int32_t driver, int32_t width, int32_t height, int32_t depth, int32_t fullScreen,
                int32_t looped, int32_t sound, int32_t mmx) {
  return SETUPDLG_Init(dialog, results, SETUPWIN_Frontend, driver, width, height, depth, fullScreen,
                       looped, sound, mmx);
}

int32_t SETUP_GetDriver() { return results.driver; }

void SETUP_GetResolution(int32_t* width, int32_t* height, uint8_t* depth) {
  *width = results.width;
  *height = results.height;
  *depth = results.depth;
}

bool SETUP_GetFullScreen() { return results.switches[SWITCH_FULLSCREEN]; }
bool SETUP_GetLooped() { return results.switches[SWITCH_LOOPED]; }
bool SETUP_GetSound() { return results.switches[SWITCH_SOUND]; }
int32_t SETUP_GetSoundFlags() { return results.soundFlags; }
int32_t SETUP_GetSoundQuality() { return results.soundQuality; }
int32_t SETUP_GetMMX() { return results.switches[SWITCH_MMX] ? 1 : 0; }
int32_t SETUP_GetPriority() { return results.priority; }

}  // extern "C"
