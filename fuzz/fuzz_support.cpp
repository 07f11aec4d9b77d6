#include "fuzz/fuzz_support.h"
#include "platform/sys.h"
#include "runtime/log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string folder;

void Quiet(const char*) {}
void QuietBox(const char*, const char*) {}

void RemoveFolder() {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void FUZZ_Setup() {
  SYS_SetDebugHook(Quiet);
  SYS_SetMessageBoxHook(QuietBox);
  LOG_Init(false, nullptr);
  // Under TAVOLEN_FUZZ_DIR when set (scripts/run-fuzzers cleans it up after
  // targets that crashed), else in memory when the system has it: the
  // targets write a file per input.
  std::error_code code;
  const char* chosen = std::getenv("TAVOLEN_FUZZ_DIR");
  std::filesystem::path base = chosen && *chosen ? std::filesystem::path(chosen)
                               : std::filesystem::is_directory("/dev/shm", code) && access("/dev/shm", W_OK) == 0
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  std::string pattern = (base / "tavolen-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  folder = pattern;
  std::atexit(RemoveFolder);
}

void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(name, "wb");
  if (!out || (size && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
    std::perror(name);
    std::abort();
  }
}

void FUZZ_Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", what);
  std::abort();
}

const std::string& FUZZ_Folder() { return folder; }
