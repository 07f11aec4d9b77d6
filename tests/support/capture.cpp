/*
 * Two platform hooks append debug lines and message boxes to buffers shared by the whole process,
 * under one mutex because the hooks may run on several threads. A LogCapture holds no data itself:
 * constructing it empties the buffers and installs the hooks, destroying it removes them.
 */
#include "tests/support/capture.h"
#include "platform/sys.h"

#include <mutex>

namespace {
std::mutex captureMutex;
std::vector<std::string> capturedLines;
std::vector<MessageBoxRecord> capturedBoxes;

void OnDebug(const char* text) {
  std::lock_guard lock(captureMutex);
  capturedLines.emplace_back(text);
}

void OnBox(const char* text, const char* caption) {
  std::lock_guard lock(captureMutex);
  capturedBoxes.push_back({text, caption});
}
}  // namespace

LogCapture::LogCapture() {
  clear();
  SYS_SetDebugHook(OnDebug);
  SYS_SetMessageBoxHook(OnBox);
}

LogCapture::~LogCapture() {
  SYS_SetDebugHook(nullptr);
  SYS_SetMessageBoxHook(nullptr);
}

const std::vector<std::string>& LogCapture::lines() const { return capturedLines; }
const std::vector<MessageBoxRecord>& LogCapture::boxes() const { return capturedBoxes; }

std::string LogCapture::text() const {
  std::lock_guard lock(captureMutex);
  std::string all;
  for (const auto& line : capturedLines) all += line;
  return all;
}

// text() takes the mutex, which is not recursive, so it must not be held here.
bool LogCapture::contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

void LogCapture::clear() {
  std::lock_guard lock(captureMutex);
  capturedLines.clear();
  capturedBoxes.clear();
}
