// make install's set staged for the tests.
#include "tests/install/staged_install.h"

#include "tests/support/process.h"

// Install and manifest copy run under one lock, so another holder cannot replace the shared
// manifest between them. A failed install skips the copy and makes the result false, with the
// output still handed back.
bool StageInstall(const std::string& stage, const std::string& manifest, std::string* output) {
  const std::string command = "flock '" TAVOLEN_BUILD_DIR "/.install-test.lock' sh -c \"DESTDIR='" + stage +
                              "' cmake --install '" TAVOLEN_BUILD_DIR "' --prefix " + STAGED_PREFIX +
                              " --component dunor3 && cp '" TAVOLEN_BUILD_DIR "/install_manifest_dunor3.txt' '" +
                              manifest + "'\"";
  const ProgramRun run = RunShell(command + " 2>&1", {}, 600);
  if (output) *output = run.stdOut;
  return run.exitCode == 0;
}
