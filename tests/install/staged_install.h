// Test helper: make install's set, staged into a folder of the test's own.
#pragma once
#include <string>

// The prefix the staged set is installed for.
constexpr const char* STAGED_PREFIX = "/usr/local";

// Installs the whole set (cmake --install, component "dunor3") under `stage`
// and copies its install manifest to `manifest`; false with cmake's output in
// `output`. Concurrent tests take turns (the build folder's manifest is shared).
bool StageInstall(const std::string& stage, const std::string& manifest, std::string* output);
