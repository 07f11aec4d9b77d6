// Z view: builds the depth buffer record and publishes the current one.
#include "render/zview.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cstring>

int32_t GBLZ_Width = 0, GBLZ_Height = 0, GBLZ_Pitch = 0, GBLZ_PitchBytes = 0;
float* GBLZ_Bits = nullptr;

namespace {

constexpr int64_t kMaxBytes = 0x7FFFFFFF;  // what one GetMem block can hold

// Positive sizes, rows that fit in the pitch, and a buffer one block can hold.
bool SizesUsable(int32_t width, int32_t height, int32_t pitch) {
  return width > 0 && height > 0 && pitch >= width &&
         static_cast<int64_t>(pitch) * height * 4 <= kMaxBytes;
}

}  // namespace

ZView* ZVIEW_Create(int32_t width, int32_t height, int32_t pitch, float* bits) {
  LOG_Begin("Initializing a Z View!");
  if (!SizesUsable(width, height, pitch)) {
    LOG_Error("Wrong Z view size: Width: %i Height: %i Pitch: %i", width, height, pitch);
    return nullptr;
  }
  auto* view = static_cast<ZView*>(GetMem(sizeof(ZView)));
  if (!view) {
    LOG_Error("Noth enough memory to make a Z view");
    return nullptr;
  }
  if (bits) {
    view->bits = bits;
    view->mode = ZVIEW_SHARED;
    LOG_Message("Shared Mem");
  } else {
    // Every row the pitch reaches is allocated (pitch = width in the engine).
    view->bits = static_cast<float*>(GetMem(static_cast<uint32_t>(pitch * height * 4)));
    if (!view->bits) {
      LOG_Error("Not enough memory to get a Z buffer bits");
      FreeMem(view);
      return nullptr;
    }
    // Cleared here, while the scenes load: the first frame that uses the
    // buffer then finds its pages in place instead of faulting them in.
    std::memset(view->bits, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height) * 4);
    view->mode = ZVIEW_OWN;
    LOG_Message("First GetMem");
  }
  view->width = width;
  view->height = height;
  view->pitch = pitch;
  LOG_Message("Width: %i Height: %i Pitch: %i Pointer: @%p", width, height, pitch,
              static_cast<void*>(view->bits));
  LOG_End();
  return view;
}

void ZVIEW_Free(ZView* view) {
  if (!view) return;
  if (view->mode == ZVIEW_OWN) {
    LOG_Message("Freeing Z View");
    FreeMem(view->bits);
  }
  FreeMem(view);
}

bool ZVIEW_SetCurrent(const ZView* view) {
  GBLZ_Width = view->width;
  GBLZ_Height = view->height;
  GBLZ_Pitch = view->pitch;
  GBLZ_PitchBytes = view->pitch * 4;
  GBLZ_Bits = view->bits;
  return true;
}
