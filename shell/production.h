// The production main: the demo thread's work.
// Depends on: everything below the shell.
#pragma once

// Runs the production on the demo thread; the arguments are not used further.
void DEMO_Main(int count, char** arguments);
