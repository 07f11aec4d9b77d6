// What every production tool prints: the engine's error boxes as one line on
// standard error ("concat: Opening File x.tgf (x.tgf: No such file or
// directory)"), and the usage text the same way in every tool: on standard
// output with status 0 for --help, on standard error with status 2 for a
// command line that cannot work.
// Depends on: runtime/log.h (the reason of the last error), platform/sys.h (the box hook).
#pragma once
#include <string>

// Sends the engine's message boxes of this process to standard error, each
// once, prefixed with `program` and followed by the reason the log gave.
void TOOL_PrintErrorBoxes(const char* program);
// Prints `usage` on standard output and returns 0 (for --help and -h).
int TOOL_Help(const char* usage);
// Prints "<program>: <problem>" (when not empty) and `usage` on standard
// error; returns 2, the status of a command line that cannot work.
int TOOL_UsageError(const char* program, const std::string& problem, const char* usage);
// True for the words that ask for help: "--help", "-h".
bool TOOL_AsksForHelp(const char* word);
