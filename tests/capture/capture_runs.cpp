/*
 * Runs the capture program and turns its printed text into values tests can compare: hashes keyed
 * by frame, the timeline's start in milliseconds.
 */
#include "capture_runs.h"

#include <cstdio>
#include <sstream>

std::map<uint64_t, HashLine> ParseHashLines(const std::string& text) {
  std::map<uint64_t, HashLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    HashLine entry;
    // Other output is skipped: the third word must have exactly 64 characters. A repeated frame
    // keeps its last line.
    if (words >> entry.frame >> entry.time >> entry.hash && entry.hash.size() == 64) lines[entry.frame] = entry;
  }
  return lines;
}

int64_t TimelineStartMs(const std::string& standardError) {
  const std::string marker = "the timeline started at ";
  size_t at = standardError.find(marker);
  if (at == std::string::npos) return -1;
  unsigned long long seconds = 0, milliseconds = 0;
  // "6.200" reads as 6 and 200, giving 6200; text without both numbers gives -1, like a missing
  // marker.
  if (std::sscanf(standardError.c_str() + at + marker.size(), "%llu.%3llu", &seconds, &milliseconds) != 2) return -1;
  return static_cast<int64_t>(seconds * 1000 + milliseconds);
}

ProgramRun RunCapture(const std::string& arguments, const std::string& folder, const std::string& environment,
                      int timeoutSeconds) {
  return RunProgram("capture", arguments, folder, environment, timeoutSeconds);
}
