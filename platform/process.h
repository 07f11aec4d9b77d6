// Child processes fed through a pipe, and the terminal test: what the capture
// program needs to hand its frames to an encoder (the `ffmpeg` program) and to
// decide whether to draw a progress line.
// Depends on: POSIX (posix_spawnp, pipes, waitpid, isatty).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct SYS_Process;

// Starts `arguments[0]` (looked up in PATH) with `arguments`, its standard
// input reading from a pipe that SYS_ProcessWrite fills; its standard output
// and error are the caller's. Null, with the reason in `error`, when the
// program cannot be started (not found, not executable). A broken pipe never
// raises SIGPIPE in the caller: writes report it instead. The child runs in a
// process group of its own, so signals sent to the caller's group (Ctrl-C)
// do not reach it.
SYS_Process* SYS_StartProcess(const std::vector<std::string>& arguments, std::string* error);
// Writes all `size` bytes to the process's input; false, with the reason in
// `error`, when the process stopped reading (it ended: broken pipe) or the
// write failed.
bool SYS_ProcessWrite(SYS_Process* process, const void* data, size_t size, std::string* error);
// Closes the process's input, waits for it to end and frees the handle.
// Returns its exit status, or -1 when a signal ended it (then `error` names the
// signal).
int SYS_FinishProcess(SYS_Process* process, std::string* error);
// Ends the process at once (SIGKILL), waits for it and frees the handle.
void SYS_KillProcess(SYS_Process* process);
// Starts `arguments[0]` as a worker: standard input from /dev/null, standard
// output into the file `outputPath` (made anew; "" keeps the caller's),
// standard error into a pipe the caller reads with SYS_ReadWorkerErrors. In a
// process group of its own like SYS_StartProcess. Null, with the reason in
// `error`, when it cannot be started.
SYS_Process* SYS_StartWorker(const std::vector<std::string>& arguments, const std::string& outputPath,
                             std::string* error);
// Appends to `text` what the worker wrote on standard error so far, without
// waiting; false once that stream has ended (the worker is ending).
bool SYS_ReadWorkerErrors(SYS_Process* worker, std::string* text);
// Waits until one of the workers wrote on standard error (or ended), at most
// `milliseconds`; a signal ends the wait early.
void SYS_WaitForWorkers(const std::vector<SYS_Process*>& workers, int milliseconds);
// Sends `signal` to the process (not yet waited for).
void SYS_SignalProcess(SYS_Process* process, int signal);
// This process's id and its parent's.
long SYS_ProcessId();
long SYS_ParentProcessId();
// From now on this process is sent SIGTERM when its parent ends.
void SYS_EndWithParent();
// Runs a program to its end with standard input from /dev/null; its exit status,
// or -1 with the reason in `error` when it cannot be started or a signal ended it.
int SYS_RunProcess(const std::vector<std::string>& arguments, std::string* error);

// True when standard error is a terminal (the capture program's progress line).
bool SYS_StandardErrorIsTerminal();
// True when standard output is a terminal (intro then prints its help there).
bool SYS_StandardOutputIsTerminal();
