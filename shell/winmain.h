// Program entry: start-up in the fixed order, the message loop while the demo
// thread runs, and the shutdown.
// Depends on: config, cmdline, window_proc, exit_status, production, start, guio, video, runtime, platform.
#pragma once

// Runs the program with a Windows-style command line (the program path in
// double quotes, then the words). Returns the exit status: 0 for a run that
// ended normally or by the user's choice, else the first failure's
// (shell/exit_status.h).
int WinMain(const char* commandLine);
// Builds that command line from the process's argv.
char* SHELL_CommandLineFromArgv(int argc, char** argv);
