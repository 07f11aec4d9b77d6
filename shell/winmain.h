// Program entry: start-up in the fixed order, the message loop while the demo
// thread runs, and the shutdown.
// Depends on: config, cmdline, window_proc, production, video, runtime, platform.
#pragma once

// Runs the program with a Windows-style command line (the program path in
// double quotes, then the words). Always returns 0.
int WinMain(const char* commandLine);
// Builds that command line from the process's argv.
char* SHELL_CommandLineFromArgv(int argc, char** argv);
