// Runs a built tool through the shell, which then becomes the tool (exec), so
// that the resources the system reports for the child are the tool's own.
#include "tests/tools/run_tool.h"
#include "tests/support/temp_dir.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ToolResult RunTool(const std::string& tool, const std::string& arguments, ToolCost* cost) {
  std::string command = "exec " + std::string(TAVOLEN_BIN_DIR) + "/" + tool + " " + arguments +
                        " >tool-out.txt 2>tool-err.txt";
  int raw = -1;
  rusage usage{};
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0 && wait4(child, &raw, 0, &usage) != child) raw = -1;
  if (cost) {
    cost->cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost->peakKilobytes = usage.ru_maxrss;
  }
  ToolResult result{raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile("tool-out.txt"),
                    ReadWholeFile("tool-err.txt")};
  std::remove("tool-out.txt");
  std::remove("tool-err.txt");
  return result;
}
