// Test helper: the one way the tests run programs. A child process gets its
// own process group, standard input from /dev/null and its standard output and
// error in files; it can run in the background (ChildProcess) or to its end
// (RunShell, RunProgram, ShellOutput). A child that outlives its time is killed
// with its whole group.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

// What a finished program left.
struct ProgramRun {
  int exitCode;        // exit status; -1 when killed on time-out; 128 + signal when a signal ended it
  std::string stdOut;  // standard output
  std::string stdErr;  // standard error
  double cpuSeconds;   // user and system time of the program and what it waited for
  long peakKilobytes;  // largest resident set among them
};

// Where and how a child runs.
struct ChildOptions {
  std::string folder;       // working directory ("" keeps the test's own)
  bool headless = false;    // without DISPLAY and WAYLAND_DISPLAY
  std::vector<std::string> environment;  // extra "NAME=value" assignments
};

// Options for a headless child (no DISPLAY, no WAYLAND_DISPLAY).
inline ChildOptions HeadlessOptions() {
  ChildOptions options;
  options.headless = true;
  return options;
}

// A program running in the background while the test plays the user.
class ChildProcess {
 public:
  // Starts `program` (a path) with `arguments`.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOptions& options = {});
  ~ChildProcess();  // kills the child's group if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to `seconds` for the end: the exit status, 128 + signal when a
  // signal ended it, or -1 after killing the group on time-out.
  int Wait(double seconds);
  // True when the child ends within `seconds`; it is left running otherwise.
  bool EndsWithin(double seconds);
  // True while the child has not ended.
  bool Running();
  // Standard output and error written so far.
  std::string Out() const;
  std::string Err() const;
  // Processor seconds and largest resident set (KB) of the ended child, as the
  // system measured them for it and the children it waited for.
  double CpuSeconds() const;
  long PeakKilobytes() const;

 private:
  // Reaps the child when it has ended (waiting when `block`); false while it runs.
  bool Reap(bool block);

  pid_t pid_ = -1;
  int status_ = -1;
  rusage usage_{};
  std::string outPath_, errPath_;
};

// Runs `command` with /bin/sh to its end (at most `timeoutSeconds`) and collects
// both streams.
ProgramRun RunShell(const std::string& command, const ChildOptions& options = {}, int timeoutSeconds = 60);

// Runs build/bin/`program` with `arguments` (a shell fragment) headless in
// `folder`, with the extra environment assignments `environment` ("A=1 B=2").
ProgramRun RunProgram(const std::string& program, const std::string& arguments, const std::string& folder = "",
                      const std::string& environment = "", int timeoutSeconds = 30);

// Standard output of a shell command (the X tools, the reference encoders).
std::string ShellOutput(const std::string& command);

// Full path of a program of the build (build/bin/`program`).
std::string BuiltProgram(const std::string& program);

// Copies the production's data as the build made it (the archive dunor3.tdf and
// the music dunor3.it) into `folder`; false when it fails.
bool CopyProductionData(const std::string& folder);
// Writes every entry of the production's archive into `folder` as a loose file
// (backslashes become folders), for runs from the disk (TDFEnabled=0); false
// when the archive cannot be listed or an entry not extracted.
bool ExtractProductionData(const std::string& folder);
