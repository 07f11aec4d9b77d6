// Test helper: runs the setup test host (or any program) as a child process
// with its output captured in files, and runs shell commands for their output.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

class HostProcess {
 public:
  // Starts `program` with `args`; `unsetDisplay` removes DISPLAY and WAYLAND_DISPLAY.
  HostProcess(const std::string& program, const std::vector<std::string>& args, bool unsetDisplay = false);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Waits up to `seconds` for the end; the exit code, or -1 after killing it
  // on time-out, or 128 + signal when a signal ended it.
  int Wait(double seconds);
  // True while the child has not ended.
  bool Running();
  // Captured standard output and error so far.
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string outPath_, errPath_;
};

// Output of a shell command (standard output only).
std::string ShellOutput(const std::string& command);
