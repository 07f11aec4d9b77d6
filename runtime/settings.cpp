// Storage of the settings record (filled by CFG_Load).
#include "runtime/settings.h"

TConfig GBL_Config{};
bool GBL_AltScrollText = false;
