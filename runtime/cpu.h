// Processor speed measurement and the demo thread's priority.
// Depends on: log.h, globals.h, settings.h, platform clock and threads.
#pragma once

// Measures the time-stamp counter rate over 2 seconds (counter ticks per
// millisecond), applies the Priority setting to the demo thread and logs the
// speed. Called once by the sequencer's start-up, on the demo thread.
double MISC_CpuSpeed();
