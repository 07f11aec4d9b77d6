// Test helper: runs one of our programs headless in a folder and collects its output.
#pragma once
#include <string>

struct ProgramRun {
  int exitCode;        // the program's exit status (-1 when it did not exit normally)
  std::string stdOut;  // standard output
  std::string stdErr;  // standard error
};

// Runs build/bin/`program` with `arguments` in `folder`, without a display, with
// the extra environment assignments `environment` ("A=1 B=2"), killed after
// `timeoutSeconds`.
ProgramRun RunProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                      const std::string& environment = "", int timeoutSeconds = 30);

// Copies the production's data as the build made it (the archive dunor3.tdf and
// the music dunor3.it) into `folder`; false when it fails.
bool CopyProductionData(const std::string& folder);
