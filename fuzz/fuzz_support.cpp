/*
 * Gives a fuzz target a private working folder, silenced message hooks, whole-file reads and
 * writes, and a check that aborts. FUZZ_Setup has to run before the file helpers: it makes path
 * arguments absolute, then moves the process into a fresh folder, where bare file names land from
 * then on. A failed check or write ends in abort, which skips the exit handler and leaves the
 * folder on disk.
 */
#include "fuzz/fuzz_support.h"
#include "platform/sys.h"
#include "runtime/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string folder;

void Quiet(const char*) {}
void QuietBox(const char*, const char*) {}

// The arguments with their relative paths made absolute; they live as long as the process.
std::vector<std::string> absoluteArguments;
std::vector<char*> argumentPointers;

void MakePathsAbsolute(int* argc, char*** argv) {
  if (!argc || !argv || !*argv) return;
  const char* pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs="};
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && argument[0] != '-') {
      argument = std::filesystem::absolute(argument).string();
    } else {
      for (const char* flag : pathFlags) {
        std::string prefix = flag;
        // Started in /work, "-dict=words" becomes "-dict=/work/words"; an empty value or one
        // starting with a slash stays as it is.
        if (argument.rfind(prefix, 0) == 0 && argument.size() > prefix.size() && argument[prefix.size()] != '/') {
          std::string path = std::filesystem::absolute(argument.substr(prefix.size())).string();
          // A prefix that ends in a slash keeps it.
          if (argument.back() == '/' && path.back() != '/') path += '/';
          argument = prefix + path;
        }
      }
    }
    absoluteArguments.push_back(argument);
  }
  // Pointers are taken only once the vector is complete, since its growth may move the strings and
  // their characters.
  for (std::string& argument : absoluteArguments) argumentPointers.push_back(argument.data());
  argumentPointers.push_back(nullptr);
  *argv = argumentPointers.data();
}

void RemoveFolder() {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void FUZZ_Setup(int* argc, char*** argv) {
  // Has to come before the chdir below, or relative paths would resolve inside the new folder.
  MakePathsAbsolute(argc, argv);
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
  // mkdtemp fills in the X's in place, so `pattern` then holds the real name.
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  folder = pattern;
  std::atexit(RemoveFolder);
}

void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size) {
  // Through the descriptor: a stream would allocate and fill a buffer per input.
  int out = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = out >= 0;
  // A short write resumes at `done`: 4096 of 10000 bytes leaves 5904 for the next call. An
  // interrupted call is retried, and size 0 just leaves the truncated file.
  for (size_t done = 0; written && done < size;) {
    ssize_t put = write(out, data + done, size - done);
    written = put > 0 || (put < 0 && errno == EINTR);
    if (put > 0) done += static_cast<size_t>(put);
  }
  // close comes before the test of `written`, so the descriptor is released even after a failed
  // write.
  if (out < 0 || close(out) != 0 || !written) {
    std::perror(name);
    std::abort();
  }
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string FUZZ_ReadFile(const char* name) {
  std::string text;
  int in = open(name, O_RDONLY | O_CLOEXEC);
  if (in < 0) return text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(in);
  return text;
}

void FUZZ_Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", what);
  std::abort();
}

const std::string& FUZZ_Folder() { return folder; }
