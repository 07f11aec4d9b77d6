// Presentation of the current view: conversion into the back buffer in the
// display's pixel format ("Flip from Memory"), showing the back buffer ("Flip
// from Video"), and the 32 × 32 window icon made from the frame.
// Depends on: video (select, surfaces, view, misc), runtime (log, settings), platform (display, window).
#pragma once
#include <cstdint>

struct SYS_Icon;

// Converts the current view into VIDEO_BackBuffer, centred when the fixed frame
// is smaller than the screen. Every frame, by the frame presentation.
void VIDEO_FlipFromMemory();
// Shows VIDEO_BackBuffer: blit into the window, stretching blit, or page flip.
// Every frame after VIDEO_FlipFromMemory; nothing while the window is minimised.
void VIDEO_FlipFromVideo();
// A new 32 × 32 icon from the current frame (the caller owns it). Every frame
// while the window is minimised.
SYS_Icon* VIDEO_FrameIcon();

// The row conversions of Flip from Memory: count source pixels (0x00RRGGBB) into
// 5-5-5, 5-6-5 or 3-byte B, G, R pixels, with vector code (SSE2, or AVX2 when
// the processor has it); nothing past the count's last pixel is written.
void VIDEO_ConvertRow15(uint8_t* destination, const uint32_t* source, uint32_t count);
void VIDEO_ConvertRow16(uint8_t* destination, const uint32_t* source, uint32_t count);
void VIDEO_ConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count);
// The same conversions one pixel at a time: the reference the tests compare with.
void VIDEO_ConvertRow15Plain(uint8_t* destination, const uint32_t* source, uint32_t count);
void VIDEO_ConvertRow16Plain(uint8_t* destination, const uint32_t* source, uint32_t count);
void VIDEO_ConvertRow24Plain(uint8_t* destination, const uint32_t* source, uint32_t count);
