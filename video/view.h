// Views: software frame buffers of 32-bit pixels (0x00RRGGBB), and the current
// view published in process-wide variables through which all drawing code writes.
// Depends on: runtime (log, memory).
#pragma once
#include <cstdint>

constexpr uint32_t VIEW_SHARED_BITS = 1;  // the pixels belong to the caller
constexpr uint32_t VIEW_OWN_BITS = 2;     // allocated by VIEW_Create, freed by VIEW_Free

// A frame buffer; fields in this order.
struct View {
  uint32_t flags;
  int32_t width, height;
  int32_t pitch;             // pixels from one row start to the next
  int32_t centreX, centreY;  // given at creation
  uint32_t* bits;            // first pixel of the top row
};

// The current view (VIEW_SetCurrent writes them; everything that draws reads them).
extern uint32_t* GBL_Bits;
extern int32_t GBL_Width, GBL_Height, GBL_HalfWidth, GBL_HalfHeight;
extern int32_t GBL_Pitch, GBL_PitchBytes, GBL_Pixels;

// Creates a view over `shared` pixels, or with width × height pixels of its own
// when shared is null; null (with an error box) when memory runs out. The engine
// start creates the main view.
View* VIEW_Create(int32_t width, int32_t height, int32_t centreX, int32_t centreY, int32_t pitch,
                  uint32_t* shared);
// Frees the view and the bits it owns; shared bits are left alone. Engine shutdown.
void VIEW_Free(View* view);
// Makes the view the target of all drawing; null keeps the current one (error box).
void VIEW_SetCurrent(const View* view);
