// Runs a built tool through the shell.
#include "tests/tools/run_tool.h"
#include "tests/support/temp_dir.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

ToolResult RunTool(const std::string& tool, const std::string& arguments) {
  std::string command = std::string(TAVOLEN_BIN_DIR) + "/" + tool + " " + arguments +
                        " >tool-out.txt 2>tool-err.txt";
  int raw = std::system(command.c_str());
  ToolResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile("tool-out.txt"),
                    ReadWholeFile("tool-err.txt")};
  std::remove("tool-out.txt");
  std::remove("tool-err.txt");
  return result;
}
