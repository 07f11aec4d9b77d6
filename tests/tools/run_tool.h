// Test helper: runs one of the built tools and collects what it printed.
#pragma once
#include <string>

struct ToolResult {
  int status;        // exit status (-1 when it did not exit normally)
  std::string out;   // standard output
  std::string err;   // standard error
};

// What a run of a tool cost, measured by the system for that process alone.
struct ToolCost {
  double cpuSeconds;     // user and system time
  long peakKilobytes;    // largest resident set
};

// Runs build/bin/<tool> with `arguments` (a shell fragment) in the current
// folder; fills *cost when given.
ToolResult RunTool(const std::string& tool, const std::string& arguments, ToolCost* cost = nullptr);
