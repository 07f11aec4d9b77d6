// The program's exit status: 0 when the production ran to its end, the user
// ended it or left the setup dialog, or asked for help or information; one
// non-zero value per kind of failure otherwise. The first failure of a run is
// kept and named on standard error in one line, besides its log line and box.
// Depends on: runtime/log.h (the last error's text).
#pragma once

// Kinds of failure and the exit status each gives (listed in the README).
enum EXIT_Kind : int {
  EXIT_CONFIG = 2,   // the configuration cannot be read, or an option's value cannot work
  EXIT_DISPLAY = 3,  // the named display cannot be opened, or device/mode selection failed
  EXIT_LOG = 4,      // the log file cannot be opened
  EXIT_WINDOW = 5,   // the window class or the window cannot be made
  EXIT_THREAD = 6,   // the demo thread cannot be started
  EXIT_ENGINE = 7,   // engine start-up failed (display set-up, views, renderer)
  EXIT_ARCHIVE = 8,  // the data archive cannot be opened
  EXIT_SCENE = 9,    // a scene could not load its data
  EXIT_SCRIPT = 10,  // the script has a statement error
};

// Records EXIT_CONFIG for a command line that cannot work and writes
// "intro: <what>" to standard error (the status of a usage error, as the tools').
void EXIT_UsageError(const char* what);
// Writes "<program>: <text>" to standard error: what to do after a failure.
void EXIT_Hint(const char* text);
// Names the program in the failure line ("intro" unless changed; the capture
// program sets "capture" before anything can fail).
void EXIT_SetProgramName(const char* name);
// Records a failure of `kind` and writes "intro: <kind> failure: <what>" to
// standard error. `what` null names the last error the log reported. Only the
// first failure of a run counts; later calls write and record nothing. Any
// thread; the program entry and the production main call it where a step fails.
void EXIT_Fail(EXIT_Kind kind, const char* what);
// The status the program ends with: 0 or the first failure's kind.
int EXIT_Status();
// The word that names a kind ("archive"); "failure" for values outside the list.
const char* EXIT_KindName(int kind);
// Forgets the recorded failure (tests).
void EXIT_Reset();
