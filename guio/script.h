// GUIO script parser (GUIO version 2.0): loads a script through the file
// layer and fills the timelines of guio/timeline.h. Errors of the version line
// end the load; errors inside statements are fatal: after the error box the
// fatal handler runs, which by default ends the process with exit code 0.
// Depends on: guio/timeline.h, guio/tokenizer.h, runtime (file, log, mem).
#pragma once

// What happens after a fatal script error's box; receives the error text.
// The default ends the process at once with exit code 0 (no teardown).
using GUIO_FatalHandler = void (*)(const char* message);

// Loads and parses a script into the timelines; true when "GUIO_End" and the
// start offset were read. A fatal handler that returns makes it return false.
bool GUIO_LoadScript(const char* fileName);
// Parses a script text that is already in memory (the tools and tests use it).
bool GUIO_ParseScript(const char* text, int length);
// Replaces the fatal handler (null restores the default). Tools and tests call it.
void GUIO_SetFatalHandler(GUIO_FatalHandler handler);
// The byte offset in the script text where the last parse stopped on an error
// (just past the token that was wrong), or -1 after a parse without one. The
// edit mode turns it into a line and column.
int GUIO_LastErrorPosition();
// Strict checking (off by default): a word written like a statement
// ("GUIO_...") that is none, and a function name nobody registered, are fatal
// errors instead of being skipped or playing "NOTHING". The production and
// `guio check` switch it on; errors name the file, line and column.
void GUIO_SetStrict(bool on);
// Frees the text of the last load. Called by GUIO_Close.
void GUIO_FreeScript();
