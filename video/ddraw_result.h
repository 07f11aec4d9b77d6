// The result of the last display call, the names of the result codes and the
// log's video error line. The video output and the profiler store the result of
// every display call in VIDEO_LastResult and test it with LOG_VideoError.
// Depends on: platform/display.h (the result codes), runtime/log.h.
#pragma once
#include <cstdint>

#include "platform/display.h"
#include "runtime/log.h"

// Result of the last display call; 0 (DD_OK) is success.
extern int32_t VIDEO_LastResult;

// Symbolic name of a result code, "Undefined" for codes outside the table.
const char* VIDEO_ErrorName(int32_t code);

// When VIDEO_LastResult is a failure: error line "ERROR - NAME | text" with the
// result's name, a message box, and true. Otherwise writes nothing and returns
// false. Called right after each display call that the callers check.
bool LOG_VideoError(const char* format, ...) LOG_PRINTF(1, 2);
