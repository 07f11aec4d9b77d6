// Test hooks of the display layer: forced failures and call counts, lost
// surfaces, the plain hand-over path, counters of the bytes copied, fake
// displays, and reading back the screen and surfaces. Tests and benchmarks
// include this; the program does not.
// Depends on: platform/display.h.
#pragma once
#include "platform/display.h"

#include <cstdint>
#include <vector>

// After `skip` more calls of op succeed, the next `times` calls return `code`
// (and do nothing else).
void DD_InjectFailure(DD_Op op, int32_t code, int times, int skip = 0);
// Removes every injected failure and resets the call counters.
void DD_ResetTestState();
// How many times op was called since the last reset.
int DD_CallCount(DD_Op op);
// Marks every existing surface as lost.
void DD_LoseSurfaces();
// With false, DD_PublishScreen always copies the window's part (the plain
// path that tests compare the shared hand-over with); true by default.
void DD_SetScreenSharing(bool share);
// Bytes of pixels copied so far only to publish screens (copies of the
// window's part, and copies of shared memory before a surface is drawn again).
uint64_t DD_HandOverBytes();
// Screens the main thread has copied into the window so far.
uint64_t DD_WindowCopies();
// Bytes of pixels Blt has copied so far (a Blt onto the screen that is left
// pending until a published screen shows its source never copies any).
uint64_t DD_BltBytes();

// Replaces the system's displays by these (an empty list restores the system's).
void DD_SetFakeDisplays(const std::vector<DD_FakeDisplay>& displays);
// The newest published screen as 0x00RRGGBB pixels; false before the first frame.
bool DD_ReadScreen(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
// Reads a rectangle of a surface as 0x00RRGGBB pixels (tests).
bool DD_ReadSurface(DD_Surface* surface, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
// Number of surfaces alive (tests check the release order leaves none).
int DD_LiveSurfaceCount();
// Number of display objects alive.
int DD_LiveObjectCount();
// Where the window draws a published screen: the screen is area width × area
// height pixels with its picture (a block of block width × height pixels) on
// `inside`; the output is the client area in real pixels. `fill` scales the
// screen to the output (else only down, where it does not fit), shape kept;
// `sharp` shrinks the picture to the largest whole multiple of the block.
DD_Rect DD_PicturePlace(uint32_t areaWidth, uint32_t areaHeight, const DD_Rect& inside, uint32_t blockWidth,
                        uint32_t blockHeight, int32_t outputWidth, int32_t outputHeight, bool fill, bool sharp);
