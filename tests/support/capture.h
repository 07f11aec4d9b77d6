// Test hook: collects every debugger-output line and message box while alive.
#pragma once
#include <string>
#include <vector>

struct MessageBoxRecord {
  std::string text, caption;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const;
  const std::vector<MessageBoxRecord>& boxes() const;
  // All lines joined, for searching.
  std::string text() const;
  // True when some line contains `fragment`.
  bool contains(const std::string& fragment) const;
  void clear();
};
