// Log system. The main thread and the demo thread both log while the demo
// thread starts up, so every call takes the module's lock; an error's message
// box is shown after the lock is released. A file that cannot be written (a
// full disk) is reported once on standard error; the log goes on without it.
#include "runtime/log.h"
#include "platform/files.h"
#include "runtime/globals.h"
#include "platform/sys.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMessageSize = 512;  // 511 characters and the terminator
constexpr int kLineSize = 256;
constexpr int kPrefixSize = 256;   // room for 127 levels of two blanks
constexpr const char* kErrorCaption = "TalorvexSysWin31";

std::mutex logMutex;
struct State {
  bool fileSwitch = false;
  FILE* logFile = nullptr;
  int indentLevel = 0;
  int messageCounter = 0;
  bool firstErrorSeen = false;
  bool writeFailureReported = false;  // a failed write of the file is reported once per log
  bool started = false;               // after LOG_Init: ordinary lines carry the counter
  char fileNameBuffer[kLineSize];
  char messageBuffer[kMessageSize];
  std::string lastError;
  std::string pendingReason;    // from LOG_Reason, waiting for its error
  std::string lastErrorReason;  // the reason the last error took
};
State g;

void FormatMessage(const char* format, va_list args) {
  std::vsnprintf(g.messageBuffer, sizeof(g.messageBuffer), format, args);
}

void BuildPrefix(char* prefix) {
  int levels = g.indentLevel < (kPrefixSize - 1) / 2 ? g.indentLevel : (kPrefixSize - 1) / 2;
  std::memset(prefix, ' ', static_cast<size_t>(levels) * 2);
  prefix[levels * 2] = 0;
}

// A line cut at the buffer size still ends with its line feed.
void KeepLineEnd(char* line, int written) {
  if (written >= kLineSize) line[kLineSize - 2] = '\n';
}

// Writes a line to the file and flushes it. The first failure (a full disk)
// is told on standard error, since the log cannot tell it; the log goes on.
void WriteToFile(const char* line) {
  errno = 0;
  if (std::fputs(line, g.logFile) >= 0 && std::fflush(g.logFile) == 0) return;
  int code = errno;
  std::clearerr(g.logFile);
  if (g.writeFailureReported) return;
  g.writeFailureReported = true;
  std::fprintf(stderr, "tavolen: cannot write the log file %s: %s\n", g.fileNameBuffer,
               code ? std::strerror(code) : "write error");
}

void Emit(const char* line) {
  if (g.fileSwitch && g.logFile) WriteToFile(line);
  SYS_DebugOutput(line);
}

// Writes an error line; the caller shows the message box once the lock is released.
void EmitError(const char* line) {
  if (g.fileSwitch && g.logFile) {
    WriteToFile(line);
    // The block of the first error is closed here: its caller will not call LOG_End.
    if (!g.firstErrorSeen && g.indentLevel > 0) --g.indentLevel;
    g.firstErrorSeen = true;
  }
  SYS_DebugOutput(line);
}

void ShowErrorBox(const char* line) { SYS_MessageBox(line, kErrorCaption, GBL_Window != nullptr); }

// An ordinary line: the counter goes up first.
void MessageLine(const char* format, ...) LOG_PRINTF(1, 2);

// Formats a text into the message buffer without the line ends it may carry
// (a line gets exactly one); false when nothing is left to write.
bool FormatText(const char* format, va_list args) {
  FormatMessage(format, args);
  size_t length = std::strlen(g.messageBuffer);
  while (length > 0 && (g.messageBuffer[length - 1] == '\n' || g.messageBuffer[length - 1] == '\r'))
    g.messageBuffer[--length] = 0;
  return length > 0;
}

// An ordinary line (with the counter) or a block header, indented, from the
// text in the message buffer. Before LOG_Init (the debugger output only) an
// ordinary line has no number: the numbers start with the log, once.
void EmitBuffered(bool ordinary) {
  char prefix[kPrefixSize], line[kLineSize];
  BuildPrefix(prefix);
  int written = !ordinary  ? std::snprintf(line, sizeof(line), "%s[- %s -]\n", prefix, g.messageBuffer)
                : g.started ? std::snprintf(line, sizeof(line), "%s(%3i) - %s\n", prefix, g.messageCounter, g.messageBuffer)
                          : std::snprintf(line, sizeof(line), "%s(   ) - %s\n", prefix, g.messageBuffer);
  KeepLineEnd(line, written);
  Emit(line);
}

void MessageLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool text = FormatText(format, args);  // an empty line says nothing
  va_end(args);
  if (text) {
    ++g.messageCounter;
    EmitBuffered(true);
  }
  g.pendingReason.clear();  // a reason holds only for the error right after it
}

// An error line ("ERROR - text ", or "ERROR - NAME | text" for a display
// result), written under the lock, then its message box outside it.
void ReportError(const char* resultName, const char* format, va_list args) {
  char line[kLineSize];
  std::string reason;
  {
    std::lock_guard lock(logMutex);
    FormatMessage(format, args);
    int written = resultName ? std::snprintf(line, sizeof(line), "ERROR - %s | %s\n", resultName, g.messageBuffer)
                             : std::snprintf(line, sizeof(line), "ERROR - %s \n", g.messageBuffer);
    KeepLineEnd(line, written);
    EmitError(line);
    g.lastError = resultName ? std::string(resultName) + " | " + g.messageBuffer : std::string(g.messageBuffer);
    g.lastErrorReason.swap(g.pendingReason);
    g.pendingReason.clear();
    reason = g.lastErrorReason;
  }
  // The box adds the reason on a line of its own: the person reading it sees
  // why (the log line stays as it is).
  std::string box = line;
  if (!reason.empty()) box += reason + "\n";
  ShowErrorBox(box.c_str());
}

}  // namespace

bool LOG_Init(bool enabled, const char* fileName) {
  std::lock_guard lock(logMutex);
  if (enabled) {
    g.logFile = fileName ? FILES_Open(fileName, "w", nullptr) : nullptr;
    if (!g.logFile) return false;
    g.fileSwitch = true;
    std::snprintf(g.fileNameBuffer, sizeof(g.fileNameBuffer), "%s", fileName);
  }
  g.writeFailureReported = false;
  g.started = true;
  g.messageCounter = 0;
  g.indentLevel = 0;
  g.firstErrorSeen = false;
  MessageLine("Starting Log-System");
  return true;
}

void LOG_Close() {
  std::lock_guard lock(logMutex);
  MessageLine("Finishing Log-System");
  g.started = false;
  if (g.fileSwitch && g.logFile && std::fclose(g.logFile) != 0 && !g.writeFailureReported)
    std::fprintf(stderr, "tavolen: cannot write the log file %s: %s\n", g.fileNameBuffer, std::strerror(errno));
  g.logFile = nullptr;
  g.fileSwitch = false;
}

// Writes one numbered message line from `format` and `args` (the caller holds
// the log's lock); an empty text writes nothing. Shared by the message calls.
static void EmitMessage(const char* format, va_list args) {
  bool text = FormatText(format, args);  // an empty line says nothing
  if (text) {
    ++g.messageCounter;
    EmitBuffered(true);
  }
  g.pendingReason.clear();  // a reason holds only for the error right after it
}

void LOG_Message(const char* format, ...) {
  std::lock_guard lock(logMutex);
  va_list args;
  va_start(args, format);
  EmitMessage(format, args);
  va_end(args);
}

bool LOG_Fail(const char* format, ...) {
  std::lock_guard lock(logMutex);
  va_list args;
  va_start(args, format);
  EmitMessage(format, args);
  va_end(args);
  return false;
}

void LOG_Begin(const char* format, ...) {
  std::lock_guard lock(logMutex);
  va_list args;
  va_start(args, format);
  FormatText(format, args);
  va_end(args);
  EmitBuffered(false);
  g.pendingReason.clear();
  ++g.indentLevel;
}

void LOG_End() {
  std::lock_guard lock(logMutex);
  if (g.indentLevel > 0) --g.indentLevel;
}

void LOG_Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportError(nullptr, format, args);
  va_end(args);
}

bool LOG_ErrorFail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportError(nullptr, format, args);
  va_end(args);
  return false;
}

void LOG_NamedError(const char* resultName, const char* format, va_list args) {
  ReportError(resultName, format, args);
}

std::string LOG_LastError() {
  std::lock_guard lock(logMutex);
  return g.lastError;
}

void LOG_Reason(const char* format, ...) {
  std::lock_guard lock(logMutex);
  va_list args;
  va_start(args, format);
  EmitMessage(format, args);
  va_end(args);
  g.pendingReason = g.messageBuffer;
}

std::string LOG_LastErrorReason() {
  std::lock_guard lock(logMutex);
  return g.lastErrorReason;
}
