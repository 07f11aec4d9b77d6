// Views and the current-view variables.
#include "video/view.h"
#include "runtime/log.h"
#include "runtime/mem.h"

// Creates, frees and selects frame buffers, whose pixels are either the caller's or allocated
// along with the view. Selecting a view copies its size, pitch and pixel pointer into the globals,
// and derives halves and totals from them. Those are copies, so a later change to the view shows
// only after another VIEW_SetCurrent.
uint32_t* GBL_Bits = nullptr;
int32_t GBL_Width = 0, GBL_Height = 0, GBL_HalfWidth = 0, GBL_HalfHeight = 0;
int32_t GBL_Pitch = 0, GBL_PitchBytes = 0, GBL_Pixels = 0;

namespace {

// Bytes of own pixels (rows of the pitch when it is wider than the view, so that
// drawing by the pitch stays inside), or 0 when the size has no 32-bit byte count.
uint32_t OwnBitsSize(int32_t width, int32_t height, int32_t pitch) {
  if (width <= 0 || height <= 0) return 0;
  uint64_t row = static_cast<uint64_t>(pitch > width ? pitch : width);
  // Widened before multiplying: two 31-bit factors times 4 still fit in 64 bits. Width 640, pitch
  // 1024 and height 480 give 1024 * 480 * 4 = 1966080 bytes.
  uint64_t bytes = row * static_cast<uint64_t>(height) * 4u;
  return bytes > 0xFFFFFFFFull - 128 ? 0 : static_cast<uint32_t>(bytes);
}

}  // namespace

View* VIEW_Create(int32_t width, int32_t height, int32_t centreX, int32_t centreY, int32_t pitch,
                  uint32_t* shared) {
  LOG_Begin("Initializing a View!");
  auto* view = static_cast<View*>(GetMem(sizeof(View)));
  if (!view) {
    LOG_Error("Not enough memory to make a view");
    return nullptr;
  }
  if (shared) {
    view->bits = shared;
    view->flags = VIEW_SHARED_BITS;
    LOG_Message("Shared Mem");
  } else {
    uint32_t size = OwnBitsSize(width, height, pitch);
    // A size of 0 skips the allocation and takes the same failure path as exhausted memory.
    view->bits = size ? static_cast<uint32_t*>(GetMem(size)) : nullptr;
    if (!view->bits) {
      LOG_Error("Not enough memory to get a buffer bits");
      LOG_Message("Freeing View bits buffer");
      FreeMem(view);
      return nullptr;
    }
    view->flags = VIEW_OWN_BITS;
    LOG_Message("First GetMem");
  }
  view->width = width;
  view->height = height;
  view->pitch = pitch;
  view->centreX = centreX;
  view->centreY = centreY;
  LOG_Message("Width: %i Height: %i Pointer: %p", width, height, static_cast<void*>(view->bits));
  LOG_End();
  return view;
}

void VIEW_Free(View* view) {
  LOG_Message("Freeing View bits buffer");
  if (!view) {
    LOG_Error("FreeMem of a NULL view?");
    return;
  }
  // Must come before the view itself is freed, since the pointer is read from it.
  if (!(view->flags & VIEW_SHARED_BITS)) FreeMem(view->bits);
  FreeMem(view);
}

void VIEW_SetCurrent(const View* view) {
  if (!view) {
    LOG_Error("Setting a NULL view?");
    return;
  }
  // Counts by pitch, so any padding at row ends is included.
  GBL_Pixels = view->height * view->pitch;
  GBL_Width = view->width;
  GBL_Height = view->height;
  // The shift rounds odd sizes down: 321 gives 160.
  GBL_HalfWidth = static_cast<int32_t>(static_cast<uint32_t>(view->width) >> 1);
  GBL_HalfHeight = static_cast<int32_t>(static_cast<uint32_t>(view->height) >> 1);
  GBL_Pitch = view->pitch;
  GBL_PitchBytes = view->pitch * 4;
  GBL_Bits = view->bits;
}
