// The capture: the production played by the same engine and production main
// as intro, from the data in the working folder, but on the frame clock
// (tools/capture/frame_clock.h) instead of real time, without a window and
// without a sound card. Every presented screen moves the clock on by one
// frame and every sleep by its length, at once; frame k of the output is the
// last screen presented at or before k / fps seconds (black before the first).
// The music is mixed offline by the audio layer in step with the clock, so the
// soundtrack of frame k is exactly what played while it was shown.
// Depends on: shell (configuration, engine, production main, exit status),
// video, guio, platform (clock, display, audio, process), tools/capture.
#pragma once
#include "tools/capture/options.h"

#include <cstdint>

// Runs the capture; the exit status: 0 when every output was written, 1 when
// an output failed (the message names it), the production's own failure
// status (7-10) when it could not start. Call once per process.
int CAP_Run(const CAP_Options& options);
// From now on an interrupt (SIGINT, SIGTERM) ends the capture at the next
// frame, every output left unwritten; called before any output is touched.
void CAP_CatchInterrupts();

// True once an interrupt (SIGINT, SIGTERM) came.
bool CAP_Interrupted();

// A segmented capture (tools/capture/segments.h) starts each segment's capture
// with this variable set to its own process id: the segment then reports its
// progress as lines ("capture: progress N", N frames of its span decided) on
// standard error instead of a terminal's line, and ends when that process ends.
constexpr const char* CAP_SEGMENT_VARIABLE = "TAVOLEN_CAPTURE_SEGMENT";
bool CAP_IsSegment();

// Frames whose time lies in [fromUnits, toUnits) of the frame clock: first in
// *first, one past the last in *end. Frame k's time is k × CAP_UNITS_PER_FRAME.
void CAP_FramesBetween(uint64_t fromUnits, uint64_t toUnits, uint64_t* first, uint64_t* end);
