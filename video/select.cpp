// Device and mode selection from the configured defaults.
#include "video/select.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/sys.h"

uint32_t VIDEO_ScreenWidth = 0, VIDEO_ScreenHeight = 0;
uint8_t VIDEO_Bpp = 0;
uint32_t VIDEO_FrameWidth = 0, VIDEO_FrameHeight = 0;
int32_t VIDEO_Device = 0;
bool VIDEO_Windowed = true;

bool VIDEO_Init() {
  LOG_Begin("Video Init");
  // Temporary: device enumeration and the setup dialog arrive with the display layer;
  // until then the configured defaults are used as they stand.
  if (GBL_Config.Menu) LOG_Message("Setup dialog not available yet, using the configured defaults");
  const TConfig& cfg = GBL_Config;
  VIDEO_ScreenWidth = static_cast<uint32_t>(cfg.DefaultWidth);
  VIDEO_ScreenHeight = static_cast<uint32_t>(cfg.DefaultHeight);
  VIDEO_FrameWidth = cfg.FixedScreen ? static_cast<uint32_t>(cfg.FixedWidth) : VIDEO_ScreenWidth;
  VIDEO_FrameHeight = cfg.FixedScreen ? static_cast<uint32_t>(cfg.FixedHeight) : VIDEO_ScreenHeight;
  VIDEO_Bpp = cfg.DefaultBpp;
  VIDEO_Device = 0;
  VIDEO_Windowed = !cfg.FullScreen;
  LOG_End();
  return true;
}
