// Fuzz target: the command line. Any text splits into at most the array's
// entries, each inside the text, and parses to one of the three results
// with every text setting still terminated within its field.
#include "fuzz/fuzz_support.h"
#include "runtime/settings.h"
#include "shell/cmdline.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> line(data, data + size);
  line.push_back(0);
  char* arguments[CMD_MAX_ARGUMENTS];
  int count = CMD_SplitCommandLine(line.data(), arguments, CMD_MAX_ARGUMENTS);
  FUZZ_Check(count >= 0 && count <= CMD_MAX_ARGUMENTS, "the count fits the array");
  for (int i = 0; i < count; ++i)
    FUZZ_Check(arguments[i] >= line.data() && arguments[i] < line.data() + line.size(), "each word lies in the line");
  std::memset(&GBL_Config, 0, sizeof(GBL_Config));
  int result = CMD_Parse(count, arguments);
  FUZZ_Check(result == CMD_HELP || result == CMD_RUN || result == CMD_INFO, "one of the three results");
  FUZZ_Check(std::memchr(GBL_Config.Music, 0, sizeof(GBL_Config.Music)) != nullptr, "the music name ends in its field");
  TConfig parsed = GBL_Config;
  CMD_Problems problems = CMD_Check(count, arguments);
  FUZZ_Check(std::memcmp(&parsed, &GBL_Config, sizeof(parsed)) == 0, "the check changes no setting");
  FUZZ_Check(problems.ignored.size() < static_cast<size_t>(count > 0 ? count : 1), "only words are named as skipped");
  FUZZ_Check(problems.refused.empty() || problems.refused[0] == '-', "a refusal names its option");
  return 0;
}
