// Control channel.
#include "shell/control_channel.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kLineLimit = 4096;   // longer lines are cut (and then not understood)
constexpr size_t kQueueLimit = 1024;  // commands waiting at most; more are dropped with a note

std::mutex queueMutex;
struct State {
  std::deque<std::string> queue;
  bool started = false;
};
State g;

void Queue(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::lock_guard lock(queueMutex);
  if (g.queue.size() < kQueueLimit) g.queue.push_back(std::move(line));
}

void ReadStandardInput() {
  char buffer[kLineLimit];
  std::string line;
  while (std::fgets(buffer, sizeof(buffer), stdin)) {
    line += buffer;
    // A line longer than the buffer comes in pieces; it ends with its newline.
    if (!line.empty() && line.back() != '\n' && line.size() < kLineLimit) continue;
    Queue(line.substr(0, kLineLimit));
    line.clear();
  }
  if (!line.empty()) Queue(line);
}

}  // namespace

void CONTROL_Start() {
  if (g.started) return;
  g.started = true;
  // Never joined: at the end of the run it may still wait for a line.
  std::thread(ReadStandardInput).detach();
}

void CONTROL_Push(const std::string& line) { Queue(line); }

bool CONTROL_Next(std::string* line) {
  std::lock_guard lock(queueMutex);
  if (g.queue.empty()) return false;
  *line = std::move(g.queue.front());
  g.queue.pop_front();
  return true;
}

void CONTROL_Answer(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
