// Exit status of the program: the first failure of the run.
#include "shell/exit_status.h"
#include "runtime/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<int> firstFailure{0};
const char* programName = "intro";

}  // namespace

const char* EXIT_KindName(int kind) {
  switch (kind) {
    case EXIT_CONFIG: return "configuration";
    case EXIT_DISPLAY: return "display";
    case EXIT_LOG: return "log";
    case EXIT_WINDOW: return "window";
    case EXIT_THREAD: return "thread";
    case EXIT_ENGINE: return "engine";
    case EXIT_ARCHIVE: return "archive";
    case EXIT_SCENE: return "scene initialisation";
    case EXIT_SCRIPT: return "script";
    default: return "failure";
  }
}

void EXIT_Fail(EXIT_Kind kind, const char* what) {
  int none = 0;
  if (!firstFailure.compare_exchange_strong(none, kind)) return;
  std::string text = what ? what : LOG_LastError();
  if (text.empty()) text = "start-up failed";
  // The reason the log gave for the last error (a file's system error, a
  // script's line and column) names where to look.
  std::string reason = what ? std::string() : LOG_LastErrorReason();
  if (!reason.empty() && text.find(reason) == std::string::npos) text += " (" + reason + ")";
  std::fprintf(stderr, "%s: %s failure: %s\n", programName, EXIT_KindName(kind), text.c_str());
  std::fflush(stderr);
}

void EXIT_UsageError(const char* what) {
  int none = 0;
  if (!firstFailure.compare_exchange_strong(none, EXIT_CONFIG)) return;
  std::fprintf(stderr, "%s: %s\n", programName, what ? what : "bad command line");
  std::fflush(stderr);
}

void EXIT_Hint(const char* text) {
  std::fprintf(stderr, "%s: %s\n", programName, text ? text : "");
  std::fflush(stderr);
}

void EXIT_SetProgramName(const char* name) { programName = name ? name : "intro"; }

int EXIT_Status() { return firstFailure.load(); }

void EXIT_Reset() { firstFailure = 0; }
