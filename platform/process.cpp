// Child processes on POSIX: posix_spawnp with a pipe on standard input.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

// Starts child programs, talks to them through pipes and collects their exit status. Each kind of
// start goes through Spawn, which arranges the child's descriptors and process group, and ends in
// Wait, which reaps the child. A SYS_Process from SYS_StartProcess holds the write end of the
// child's input; one from SYS_StartWorker holds the read end of its standard error; the other
// descriptor stays -1, and the functions test for that. SYS_FinishProcess or SYS_KillProcess must
// come last, since both free the handle.
extern char** environ;

struct SYS_Process {
  pid_t pid = -1;
  int input = -1;   // write end of the child's standard input
  int errors = -1;  // read end of a worker's standard error
  std::string name;
};

namespace {

// A write to a pipe whose reader has gone must fail with EPIPE, not end us.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  // The signal's disposition belongs to the whole process, so setting it once is enough, even when
  // several threads start children together.
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// The pointers borrow the strings in `arguments`, which must outlive their use. The closing null
// marks the end for exec: {"a", "b"} gives three entries.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The descriptors a child starts with: standard input, output and error
// (-1 keeps the caller's), and one descriptor to close in the child.
struct ChildFds {
  int input = -1, output = -1, errors = -1;
  int close = -1;
};

// Starts the program with the descriptors `fds`; the child's id, or -1 with
// the reason in `error`.
pid_t Spawn(const std::vector<std::string>& arguments, const ChildFds& fds, std::string* error) {
  if (arguments.empty()) {
    *error = "no program given";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor made by dup2 does not inherit close-on-exec, so the child's 0, 1 and 2 survive
  // the exec while the originals, opened with O_CLOEXEC, vanish.
  if (fds.input >= 0) posix_spawn_file_actions_adddup2(&actions, fds.input, STDIN_FILENO);
  if (fds.output >= 0) posix_spawn_file_actions_adddup2(&actions, fds.output, STDOUT_FILENO);
  if (fds.errors >= 0) posix_spawn_file_actions_adddup2(&actions, fds.errors, STDERR_FILENO);
  if (fds.close >= 0) posix_spawn_file_actions_addclose(&actions, fds.close);
  // A group of its own: an interrupt from the terminal (or any signal to our
  // group) reaches us alone, and we decide what becomes of the child's work.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 stands for the child's own id, which makes it the leader of a new group.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t pid = -1;
  // The call returns its error number instead of setting errno, hence strerror(result) below.
  int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    *error = "cannot run " + arguments[0] + ": " + std::strerror(result);
    return -1;
  }
  return pid;
}

// Waits for the child; its exit status or -1 (signal, with `error` set).
int Wait(pid_t pid, const std::string& name, std::string* error) {
  int status = 0;
  // A signal handled by the caller can interrupt the wait; only other errors give up.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "lost " + name + ": " + std::strerror(errno);
      return -1;
    }
  }
  // An exit status lies in 0 to 255, so it cannot be mistaken for the -1 of a failure.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  *error = name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return -1;
}

}  // namespace

SYS_Process* SYS_StartProcess(const std::vector<std::string>& arguments, std::string* error) {
  IgnoreBrokenPipes();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t pid = Spawn(arguments, ChildFds{fds[0], -1, -1, fds[1]}, error);
  // With the read end still open here, the pipe would keep a reader after the child ended, and a
  // write would block on a full pipe instead of failing with EPIPE.
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return nullptr;
  }
  auto* process = new SYS_Process;
  process->pid = pid;
  process->input = fds[1];
  process->name = arguments[0];
  return process;
}

bool SYS_ProcessWrite(SYS_Process* process, const void* data, size_t size, std::string* error) {
  if (!process || process->input < 0) {
    *error = "the process's input is closed";
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  // One write may take only part of the data: after 4096 of 10000 bytes the next turn starts at
  // byte 4096 with 5904 left. Size 0 succeeds without a write.
  while (size > 0) {
    ssize_t written = write(process->input, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *error = errno == EPIPE ? std::string("it stopped reading (broken pipe)") : std::strerror(errno);
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

SYS_Process* SYS_StartWorker(const std::vector<std::string>& arguments, const std::string& outputPath,
                             std::string* error) {
  IgnoreBrokenPipes();
  int output = -1;
  if (!outputPath.empty()) {
    output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      *error = "cannot write " + outputPath + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int fds[2] = {-1, -1};
  if (input < 0 || pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string(input < 0 ? "cannot open /dev/null: " : "cannot make a pipe: ") + std::strerror(errno);
    // The message is built before these closes because they could change errno.
    for (int fd : {input, output})
      if (fd >= 0) close(fd);
    return nullptr;
  }
  pid_t pid = Spawn(arguments, ChildFds{input, output, fds[1], fds[0]}, error);
  // Our copy of the write end must go too, or the pipe would never report its end and
  // SYS_ReadWorkerErrors would keep returning true.
  for (int fd : {input, output, fds[1]})
    if (fd >= 0) close(fd);
  if (pid < 0) {
    close(fds[0]);
    return nullptr;
  }
  // Only our read end stops blocking; the worker's write end has its own flags and still waits
  // when the pipe is full.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  auto* process = new SYS_Process;
  process->pid = pid;
  process->errors = fds[0];
  process->name = arguments[0];
  return process;
}

bool SYS_ReadWorkerErrors(SYS_Process* worker, std::string* text) {
  if (!worker || worker->errors < 0) return false;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(worker->errors, buffer, sizeof(buffer));
    if (got > 0) {
      text->append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // An empty pipe with a writer left gives EAGAIN and true; end of stream (0) or another error
    // gives false. Text read before that is already appended.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void SYS_WaitForWorkers(const std::vector<SYS_Process*>& workers, int milliseconds) {
  std::vector<pollfd> fds;
  // Null handles and those without an error pipe are passed over.
  for (const SYS_Process* worker : workers)
    if (worker && worker->errors >= 0) fds.push_back(pollfd{worker->errors, POLLIN, 0});
  // With nothing to watch, the full time is slept so that a polling caller does not spin; after a
  // failed or interrupted poll, 1 ms.
  if (fds.empty() || poll(fds.data(), fds.size(), milliseconds) < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(fds.empty() ? milliseconds : 1));
}

void SYS_SignalProcess(SYS_Process* process, int signal) {
  // To kill, an id of 0 or -1 would mean a whole group or every process we may signal.
  if (process && process->pid > 0) kill(process->pid, signal);
}

long SYS_ProcessId() { return static_cast<long>(getpid()); }

long SYS_ParentProcessId() { return static_cast<long>(getppid()); }

// This covers a parent that ends after the call, not one already gone.
void SYS_EndWithParent() { prctl(PR_SET_PDEATHSIG, SIGTERM); }

int SYS_FinishProcess(SYS_Process* process, std::string* error) {
  if (!process) return -1;
  // Closing comes before waiting: a child that reads to the end of its input would otherwise never
  // finish, and a worker could hang writing to a full pipe nobody reads.
  if (process->input >= 0) close(process->input);
  if (process->errors >= 0) close(process->errors);
  int status = Wait(process->pid, process->name, error);
  delete process;
  return status;
}

void SYS_KillProcess(SYS_Process* process) {
  if (!process) return;
  kill(process->pid, SIGKILL);
  std::string ignored;
  SYS_FinishProcess(process, &ignored);
}

int SYS_RunProcess(const std::vector<std::string>& arguments, std::string* error) {
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    *error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return -1;
  }
  pid_t pid = Spawn(arguments, ChildFds{input, -1, -1, -1}, error);
  close(input);
  if (pid < 0) return -1;
  return Wait(pid, arguments[0], error);
}

bool SYS_StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool SYS_StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
