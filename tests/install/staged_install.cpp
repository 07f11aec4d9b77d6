// make install's set staged for the tests.
#include "tests/install/staged_install.h"

#include <sys/wait.h>

#include <cstdio>

int RunShell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, read);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StageInstall(const std::string& stage, const std::string& manifest, std::string* output) {
  const std::string command = "flock '" TAVOLEN_BUILD_DIR "/.install-test.lock' sh -c \"DESTDIR='" + stage +
                              "' cmake --install '" TAVOLEN_BUILD_DIR "' --prefix " + STAGED_PREFIX +
                              " --component dunor3 && cp '" TAVOLEN_BUILD_DIR "/install_manifest_dunor3.txt' '" +
                              manifest + "'\"";
  return RunShell(command, output) == 0;
}
