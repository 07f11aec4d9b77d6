/*
 * Builds shell command lines and runs them with std::system. RunProgram sends both streams of the
 * program to two files in `folder` and reads them back once the shell has ended.
 */
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <sys/wait.h>

#include <cstdlib>

ProgramRun RunProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                      const std::string& environment, int timeoutSeconds) {
  std::string out = folder + "/.stdout", err = folder + "/.stderr";
  std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY " + environment +
                        " timeout -k 5 " + std::to_string(timeoutSeconds) + " " TAVOLEN_BIN_DIR "/" +
                        program + " " + arguments + " > '" + out + "' 2> '" + err + "' < /dev/null";
  int status = std::system(command.c_str());
  ProgramRun run;
  // A time-out usually shows as 124, the status of the `timeout` tool, because the shell still
  // exits normally.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.stdOut = ReadWholeFile(out);
  run.stdErr = ReadWholeFile(err);
  return run;
}

bool CopyProductionData(const std::string& folder) {
  std::string command = "cp '" TAVOLEN_RUN_DIR "/dunor3.tdf' '" TAVOLEN_RUN_DIR "/dunor3.it' '" + folder + "'";
  return std::system(command.c_str()) == 0;
}
