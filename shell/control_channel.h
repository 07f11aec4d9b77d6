// The edit mode's control channel: commands arrive one per line on standard
// input (read by a thread of their own, so that a quiet input never holds up
// a frame) and from the window's keys; the demo thread takes them in order and
// answers each on standard output with one line. The end of standard input
// ends the reading, not the run.
// Depends on: nothing of the engine.
#pragma once
#include <string>

// Starts reading standard input (once).
void CONTROL_Start();
// Queues a command as if it had been typed (the window's keys use it; any thread).
void CONTROL_Push(const std::string& line);
// Takes the oldest command waiting; false when there is none.
bool CONTROL_Next(std::string* line);
// Writes one line to standard output at once (demo thread).
void CONTROL_Answer(const std::string& line);
