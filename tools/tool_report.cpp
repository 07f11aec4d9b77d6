// Error boxes and usage texts of the production tools on the terminal.
#include "tools/tool_report.h"
#include "runtime/log.h"
#include "platform/sys.h"

#include <cstdio>
#include <cstring>

namespace {

const char* programName = "tool";

// "ERROR - text \n" -> "text".
std::string BoxText(const char* text) {
  std::string line = text ? text : "";
  if (line.rfind("ERROR - ", 0) == 0) line.erase(0, 8);
  // The box's first line is the error; the reason the box adds comes apart.
  size_t end = line.find('\n');
  if (end != std::string::npos && end + 1 < line.size()) line.erase(end);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

void PrintBox(const char* text, const char*) {
  std::string line = BoxText(text), reason = LOG_LastErrorReason();
  if (!reason.empty() && line.find(reason) == std::string::npos) line += " (" + reason + ")";
  std::fprintf(stderr, "%s: %s\n", programName, line.c_str());
}

}  // namespace

void TOOL_PrintErrorBoxes(const char* program) {
  programName = program;
  SYS_SetMessageBoxHook(PrintBox);
}

int TOOL_Help(const char* usage) {
  std::fputs(usage, stdout);
  return 0;
}

int TOOL_UsageError(const char* program, const std::string& problem, const char* usage) {
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
  std::fputs(usage, stderr);
  return 2;
}

bool TOOL_AsksForHelp(const char* word) {
  return word && (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0);
}
