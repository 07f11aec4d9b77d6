// Flip from Memory, Flip from Video and the frame icon.
#include "video/present.h"
#include "video/misc.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "video/ddraw_result.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>

namespace {

// A 16-bit pixel at any address of the locked surface.
struct __attribute__((packed, may_alias)) Word {
  uint16_t value;
};

// Where the frame goes in the locked back buffer, and how much of it fits.
// A screen smaller than the fixed frame shows the frame's middle part.
struct Placement {
  int64_t destinationOffset;     // bytes from the surface's first pixel
  int32_t sourceX, sourceY;      // first view pixel converted
  int32_t columns, rows;         // pixels and rows converted
};

Placement PlaceFrame(const DD_SurfaceDesc& desc, uint32_t bytesPerPixel) {
  Placement place{0, 0, 0, GBL_Width, GBL_Height};
  const TConfig& cfg = GBL_Config;
  int64_t x0 = 0, y0 = 0;
  if (cfg.FixedScreen && !cfg.FixedScaled) {
    x0 = (static_cast<int64_t>(VIDEO_ScreenWidth) - VIDEO_FrameWidth) / 2;
    y0 = (static_cast<int64_t>(VIDEO_ScreenHeight) - VIDEO_FrameHeight) / 2;
  }
  if (x0 < 0) {
    place.sourceX = static_cast<int32_t>(-x0);
    x0 = 0;
  }
  if (y0 < 0) {
    place.sourceY = static_cast<int32_t>(-y0);
    y0 = 0;
  }
  int64_t columns = std::min<int64_t>(GBL_Width - place.sourceX, static_cast<int64_t>(desc.width) - x0);
  int64_t rows = std::min<int64_t>(GBL_Height - place.sourceY, static_cast<int64_t>(desc.height) - y0);
  place.columns = static_cast<int32_t>(std::max<int64_t>(columns, 0));
  place.rows = static_cast<int32_t>(std::max<int64_t>(rows, 0));
  place.destinationOffset = y0 * desc.pitch + x0 * bytesPerPixel;
  return place;
}

// Lock, restoring lost surfaces once; false when the frame cannot be written.
bool LockBackBuffer(DD_SurfaceDesc* desc) {
  VIDEO_LastResult = DD_Lock(VIDEO_BackBuffer, desc);
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    DD_Restore(VIDEO_BackBuffer);
    DD_Restore(VIDEO_Primary);
    VIDEO_LastResult = DD_Lock(VIDEO_BackBuffer, desc);
  }
  return !LOG_VideoError("VIDEO_BackBuffer->Lock, View flip!");
}

void ConvertFrame(const DD_SurfaceDesc& desc, uint32_t depth) {
  uint32_t bytesPerPixel = (depth + 1) / 8;
  Placement place = PlaceFrame(desc, bytesPerPixel);
  auto* destination = static_cast<uint8_t*>(desc.surface) + place.destinationOffset;
  const auto* source = reinterpret_cast<const uint8_t*>(GBL_Bits + place.sourceX) +
                       static_cast<int64_t>(place.sourceY) * GBL_PitchBytes;
  int32_t step = depth == 32 ? (desc.pitch & ~3) : desc.pitch;
  auto columns = static_cast<uint32_t>(place.columns);
  for (int32_t row = 0; row < place.rows; ++row, destination += step, source += GBL_PitchBytes) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(source);
    switch (depth) {
      case 15: VIDEO_ConvertRow15(destination, pixels, columns); break;
      case 16: VIDEO_ConvertRow16(destination, pixels, columns); break;
      case 24: VIDEO_ConvertRow24(destination, pixels, columns); break;
      default: MISC_Copy32(reinterpret_cast<uint32_t*>(destination), pixels, columns); break;
    }
  }
}

void RestoreBoth() {
  DD_Restore(VIDEO_BackBuffer);
  DD_Restore(VIDEO_Primary);
}

}  // namespace

void VIDEO_ConvertRow15(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  auto* __restrict words = reinterpret_cast<Word*>(destination);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = source[i];
    words[i].value = static_cast<uint16_t>((((p >> 19) & 0x1F) << 10) | (((p >> 11) & 0x1F) << 5) | ((p >> 3) & 0x1F));
  }
}

void VIDEO_ConvertRow16(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  auto* __restrict words = reinterpret_cast<Word*>(destination);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = source[i];
    words[i].value = static_cast<uint16_t>((((p >> 19) & 0x1F) << 11) | (((p >> 10) & 0x3F) << 5) | ((p >> 3) & 0x1F));
  }
}

// Each pixel but the last is stored as a whole word whose top byte the next pixel
// overwrites; the last one byte by byte, so nothing past the row is touched.
void VIDEO_ConvertRow24(uint8_t* __restrict destination, const uint32_t* __restrict source, uint32_t count) {
  if (count == 0) return;
  for (size_t i = 0; i + 1 < count; ++i) std::memcpy(destination + i * 3, &source[i], 4);
  uint32_t last = source[count - 1];
  uint8_t* at = destination + (count - 1) * size_t{3};
  at[0] = static_cast<uint8_t>(last);
  at[1] = static_cast<uint8_t>(last >> 8);
  at[2] = static_cast<uint8_t>(last >> 16);
}

void VIDEO_FlipFromMemory() {
  if (!GBL_Bits) {
    LOG_Error("GBL_Bits is NULL and view can't flip");
    return;
  }
  DD_SurfaceDesc desc{};
  if (!LockBackBuffer(&desc)) return;
  uint32_t depth = desc.rgbBitCount;
  if (depth == 16 && !(desc.redMask & 0x8000)) depth = 15;
  if (depth == 15 || depth == 16 || depth == 24 || depth == 32) ConvertFrame(desc, depth);
  VIDEO_LastResult = DD_Unlock(VIDEO_BackBuffer);
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    RestoreBoth();
    VIDEO_LastResult = DD_Unlock(VIDEO_BackBuffer);
  }
  LOG_VideoError("VIDEO_BackBuffer->Unlock, View flip!");
}

void VIDEO_FlipFromVideo() {
  if (SYS_IsWindowMinimised()) return;
  if (VIDEO_Windowed || GBL_Config.FixedScaled) {
    DD_Rect* target = nullptr;
    DD_Rect client;
    if (VIDEO_Windowed) {
      SYS_Rect window, area;
      SYS_GetWindowRect(&window);
      SYS_GetClientRect(&area);
      int32_t dx = window.left + 4, dy = window.top + 23;
      client = DD_Rect{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
      target = &client;
    }
    VIDEO_LastResult = DD_Blt(VIDEO_Primary, target, VIDEO_BackBuffer);
    if (VIDEO_LastResult == DDERR_SURFACELOST) RestoreBoth();
    return;
  }
  VIDEO_LastResult = DD_Flip(VIDEO_Primary, false);
  if (VIDEO_LastResult == DDERR_WASSTILLDRAWING) return;
  if (VIDEO_LastResult == DDERR_SURFACELOST) {
    RestoreBoth();
    return;
  }
  LOG_VideoError("Video flip!");
}

SYS_Icon* VIDEO_FrameIcon() {
  uint32_t icon[32 * 32];
  std::memset(icon, 0, sizeof(icon));
  uint32_t frameWidth = VIDEO_FrameWidth, frameHeight = VIDEO_FrameHeight;
  uint32_t rows = frameWidth ? std::min<uint32_t>(frameHeight * 32 / frameWidth, 32) : 0;
  if (rows > 0 && GBL_Bits) {
    uint32_t sx = frameWidth / 32, sy = frameHeight / rows, first = (32 - rows) / 2;
    for (uint32_t r = 0; r < rows; ++r) {
      uint32_t y = r * sy;
      if (y >= static_cast<uint32_t>(GBL_Height)) break;
      for (uint32_t c = 0; c < 32 && c * sx < static_cast<uint32_t>(GBL_Width); ++c)
        icon[(first + r) * 32 + c] = GBL_Bits[static_cast<size_t>(y) * GBL_Pitch + c * sx];
    }
  }
  return SYS_CreateIcon(icon);
}
