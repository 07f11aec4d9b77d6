// Shared set-up of the fuzz targets: a quiet log (no message boxes, no
// debugger output), a private working folder for the targets that read files
// through the file layer, and the helpers they share.
// Every target defines LLVMFuzzerTestOneInput and, through FUZZ_Setup,
// the same start in libFuzzer's runs and in the replay runs of the test suite.
// Depends on: runtime (log), platform/sys.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Silences the log's outputs, makes a fresh working folder and enters it
// (removed at exit). The relative paths among the arguments (inputs, corpus
// folders, -artifact_prefix=...) become absolute first, so that they still
// name what they named. Called once by each target's LLVMFuzzerInitialize.
void FUZZ_Setup(int* argc, char*** argv);
// Writes `size` bytes to `name` in the working folder, replacing it.
void FUZZ_WriteFile(const char* name, const uint8_t* data, size_t size);
// The whole of `name` in the working folder ("" when missing).
std::string FUZZ_ReadFile(const char* name);
// Aborts with `what` when `condition` is false: a broken property is a finding.
void FUZZ_Check(bool condition, const char* what);
// The working folder (for messages).
const std::string& FUZZ_Folder();

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
