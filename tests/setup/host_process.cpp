// Child processes and shell commands for the setup library's tests.
#include "tests/setup/host_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, the same as one without output.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh temporary file name.
std::string TempName(const char* tag) {
  char name[] = "/tmp/setup_host_XXXXXX";
  const int fd = mkstemp(name);
  // mkstemp has created the bare file to reserve the name; the name returned has the tag added and
  // is a second file.
  if (fd >= 0) close(fd);
  return std::string(name) + tag;
}

}  // namespace

HostProcess::HostProcess(const std::string& program, const std::vector<std::string>& args,
                         bool unsetDisplay)
    : outPath_(TempName(".out")), errPath_(TempName(".err")) {
  // The parent returns at once with the child's pid; everything below runs in the child only.
  pid_ = fork();
  if (pid_ != 0) return;
  const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  if (unsetDisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  // The pointers borrow from `program` and `args`, which outlive the execv call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails; _exit skips the destructors and stdio flushing that belong to
  // the parent.
  _exit(127);
}

HostProcess::~HostProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
  // Cutting the four characters of ".out" or ".err" gives back the bare file made by mkstemp.
  std::remove(outPath_.substr(0, outPath_.size() - 4).c_str());
  std::remove(errPath_.substr(0, errPath_.size() - 4).c_str());
}

bool HostProcess::Running() {
  // A status_ other than -1 means the child was already reaped, so its pid must not be waited for
  // again.
  if (pid_ <= 0 || status_ != -1) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

int HostProcess::Wait(double seconds) {
  // Polls 50 times a second, so Wait(10) sleeps at most 500 times 20 ms.
  for (int i = 0; Running() && i < seconds * 50; ++i) usleep(20000);
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    return -1;
  }
  // A child ended by signal 11 gives 139.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return WEXITSTATUS(status_);
}

std::string HostProcess::Out() const { return ReadFile(outPath_); }
std::string HostProcess::Err() const { return ReadFile(errPath_); }

std::string ShellOutput(const std::string& command) {
  std::string result;
  FILE* pipe = popen(command.c_str(), "r");
  // A pipe that cannot be opened gives an empty string.
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
  pclose(pipe);
  return result;
}
