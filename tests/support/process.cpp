// Child processes for the tests: fork, a group of its own, output in files.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// A fresh empty file for one of the child's streams.
std::string TempFile(const char* tag) {
  // An empty TMPDIR counts as unset.
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/tavolen_child_" + tag + "_XXXXXX";
  // mkstemp creates the file and replaces the X's in the name itself. The descriptor is closed at
  // once because the child opens the file by its path.
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name;
}

// In the child: the streams, the folder and the environment, then the program.
[[noreturn]] void StartChild(const std::string& program, const std::vector<std::string>& arguments,
                             const ChildOptions& options, const std::string& outPath, const std::string& errPath) {
  // A group of its own lets kill(-pid_) reach the shell and the programs it started together.
  setpgid(0, 0);
  // The kernel kills the child if the parent ends first; the setting lasts through execv but does
  // not pass to the child's own children.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int in = open("/dev/null", O_RDONLY);
  // There is no O_CREAT: the file must already exist from TempFile, or the child ends with 126.
  const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
  const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  if (options.headless) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  for (const std::string& assignment : options.environment) {
    const size_t equals = assignment.find('=');
    // The split is at the first "=", so "A=b=c" sets A to "b=c"; an entry without "=" is skipped.
    if (equals != std::string::npos) setenv(assignment.substr(0, equals).c_str(), assignment.c_str() + equals + 1, 1);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit, unlike exit, leaves out the exit handlers inherited from
  // the test process.
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : outPath_(TempFile("out")), errPath_(TempFile("err")) {
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) StartChild(program, arguments, options, outPath_, errPath_);
}

// The output files go with the object, so Out and Err must be read before it is destroyed.
ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(-pid_, SIGKILL);
    Reap(true);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

// True means that nothing is left to wait for: fork failed, or the status is already collected. A
// child can be waited for only once, so status_ is kept, with -1 standing for "not yet collected".
bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0 || status_ != -1) return true;
  int status = 0;
  if (wait4(pid_, &status, block ? 0 : WNOHANG, &usage_) != pid_) return false;
  status_ = status;
  return true;
}

// Asking also collects the status and usage of a child that has ended.
bool ChildProcess::Running() { return !Reap(false); }

bool ChildProcess::EndsWithin(double seconds) {
  // Short commands (the X tools) end within milliseconds: look often at first.
  for (int waited = 0; Running() && waited < seconds * 1000000;) {
    // Counted in microseconds: 1 ms steps for the first 50 ms, then 20 ms steps.
    const int step = waited < 50000 ? 1000 : 20000;
    usleep(step);
    waited += step;
  }
  return !Running();
}

// Gives -1 when fork failed or the time ran out; in the latter case the whole group is killed and
// the child collected before returning.
int ChildProcess::Wait(double seconds) {
  EndsWithin(seconds);
  if (pid_ <= 0) return -1;
  if (Running()) {
    kill(-pid_, SIGKILL);
    Reap(true);
    return -1;
  }
  // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return WEXITSTATUS(status_);
}

// User plus system time as wait4 reported it, so it means something only once the child has been
// collected.
double ChildProcess::CpuSeconds() const {
  return static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
         static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) * 1e-6;
}

long ChildProcess::PeakKilobytes() const { return usage_.ru_maxrss; }

std::string ChildProcess::Out() const { return ReadWholeFile(outPath_); }
std::string ChildProcess::Err() const { return ReadWholeFile(errPath_); }

ProgramRun RunShell(const std::string& command, const ChildOptions& options, int timeoutSeconds) {
  ChildProcess child("/bin/sh", {"-c", command}, options);
  const int status = child.Wait(timeoutSeconds);
  return ProgramRun{status, child.Out(), child.Err(), child.CpuSeconds(), child.PeakKilobytes()};
}

// The environment and arguments go into the shell line as they stand, so the shell splits them at
// spaces and callers must quote what belongs together.
ProgramRun RunProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                      const std::string& environment, int timeoutSeconds) {
  ChildOptions options;
  options.folder = folder;
  options.headless = true;
  // The program's own time-out ends it (and SDL's swallowed SIGTERM) before ours.
  const std::string command = "exec env " + environment + " timeout -k 5 " + std::to_string(timeoutSeconds) + " " +
                              BuiltProgram(program) + " " + arguments;
  // With a limit of 60 seconds, timeout sends SIGTERM at 60 and SIGKILL at 65, and Wait would step
  // in at 70.
  return RunShell(command, options, timeoutSeconds + 10);
}

std::string ShellOutput(const std::string& command) { return RunShell(command).stdOut; }

std::string BuiltProgram(const std::string& program) { return std::string(TAVOLEN_BIN_DIR) + "/" + program; }

bool CopyProductionData(const std::string& folder) {
  return RunShell("cp '" TAVOLEN_RUN_DIR "/dunor3.tdf' '" TAVOLEN_RUN_DIR "/dunor3.it' '" + folder + "'").exitCode == 0;
}

bool ExtractProductionData(const std::string& folder) {
  const std::string archive = "'" TAVOLEN_RUN_DIR "/dunor3.tdf'";
  const ProgramRun list = RunProgram("concat", "list " + archive);
  if (list.exitCode != 0) return false;
  std::istringstream entries(list.stdOut);
  int count = 0;
  // The listing is read as three words per entry, so a name must contain no spaces.
  for (std::string name, unpacked, stored; entries >> name >> unpacked >> stored; ++count) {
    std::string path = name;
    // Only the path on the disk gets forward slashes; the archive is still asked for the name as
    // listed, in single quotes so that the shell keeps its backslashes.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + path).parent_path());
    if (RunProgram("concat", "extract " + archive + " '" + name + "' '" + folder + "/" + path + "'").exitCode != 0)
      return false;
  }
  // An empty listing counts as a failure.
  return count > 0;
}
