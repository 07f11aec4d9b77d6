// Log: numbered, indented lines to the debugger output and, when switched on,
// to a text file flushed after every line; errors also show a message box.
// Depends on: platform/sys.h (debugger output, message boxes).
#pragma once
#include <cstdarg>
#include <string>

#define LOG_PRINTF(a, b) __attribute__((format(printf, a, b)))

// Starts the log; opens `fileName` for writing when enabled. False when the
// file cannot be opened. Called once by the program entry.
bool LOG_Init(bool enabled, const char* fileName);
// Writes "Finishing Log-System" and closes the file; the last log call of a run.
void LOG_Close();
// Ordinary line: "(  n) - text", indented by the current block depth.
void LOG_Message(const char* format, ...) LOG_PRINTF(1, 2);
// LOG_Message, then false: `return LOG_Fail("...", ...);` ends a failed step.
bool LOG_Fail(const char* format, ...) LOG_PRINTF(1, 2);
// Block header "[- text -]"; the following lines are indented one level deeper.
void LOG_Begin(const char* format, ...) LOG_PRINTF(1, 2);
// Closes the innermost block.
void LOG_End();
// Error line "ERROR - text " and an error message box.
void LOG_Error(const char* format, ...) LOG_PRINTF(1, 2);
// LOG_Error, then false: `return LOG_ErrorFail("...", ...);` ends a failed step.
bool LOG_ErrorFail(const char* format, ...) LOG_PRINTF(1, 2);
// Error line "ERROR - NAME | text" and an error message box; the video output's
// LOG_VideoError (video/ddraw_result.h) writes a failed display call through it.
void LOG_NamedError(const char* resultName, const char* format, va_list args);
// Text of the last error reported ("text", or "NAME | text" for a display
// result); empty when there was none. The program entry names failures with it.
std::string LOG_LastError();
// Ordinary line that says why the error about to be reported happens (the
// system's error text, the place in a file); the next error takes it as its
// reason. The tools and the failure line print it beside the error's text.
void LOG_Reason(const char* format, ...) LOG_PRINTF(1, 2);
// The reason the last error was given (empty when none was logged before it).
std::string LOG_LastErrorReason();
