// A save of the settings: every key of the configuration (the 30 of its
// table and a screen list of 63 entries, 219 in all) set in a file that holds
// them with comments between, through the index in one pass, next to the
// reference, the same keys looked for line by line and set one at a time.
// Every iteration changes every value, so that both sides write the file.
#include "platform/ini.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Keys {
  std::deque<std::string> names, values[2];
  std::vector<SYS_ProfileWrite> writes[2];
};

// The keys of a save, each with two values to switch between.
const Keys& SaveKeys() {
  static Keys keys;
  if (!keys.names.empty()) return keys;
  auto add = [&](const char* section, std::string name) {
    keys.names.push_back(std::move(name));
    for (int side = 0; side < 2; ++side) {
      keys.values[side].push_back(std::to_string(side * 1000 + static_cast<int>(keys.names.size())));
      keys.writes[side].push_back(
          SYS_ProfileWrite{section, keys.names.back().c_str(), keys.values[side].back().c_str()});
    }
  };
  for (int i = 0; i < 30; ++i) add(i < 10 ? "screen" : i < 29 ? "config" : "pctriangle", "Key" + std::to_string(i));
  for (int n = 0; n < 63; ++n)
    for (const char* key : {"DefaultScreenWidth", "DefaultScreenHeight", "DefaultScreenBpp"})
      add("screen", key + std::to_string(n));
  return keys;
}

// A folder with the settings file as the first save wrote it, with a comment
// before every tenth key.
std::string SettingsFile() {
  static std::string file;
  if (!file.empty()) return file;
  std::string folder = (std::filesystem::temp_directory_path() / "bench_settingsXXXXXX").string();
  if (!mkdtemp(folder.data())) std::abort();
  file = folder + "/tavolen.cfg";
  const Keys& keys = SaveKeys();
  std::string text, section;
  for (size_t i = 0; i < keys.writes[0].size(); ++i) {
    const SYS_ProfileWrite& write = keys.writes[0][i];
    if (section != write.section) text += std::string("[") + (section = write.section) + "]\n";
    if (i % 10 == 0) text += "; a note of the user's\n";
    text += std::string(write.key) + " = " + write.value + "\n";
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) std::abort();
  return file;
}

void Save(benchmark::State& state, bool (*write)(const SYS_ProfileWrite*, int, const char*)) {
  const Keys& keys = SaveKeys();
  const std::string file = SettingsFile();
  SYS_SetProfileWritesDurable(false);  // the disk's own speed is not what is measured
  int side = 1;
  for (auto _ : state) {
    const std::vector<SYS_ProfileWrite>& writes = keys.writes[side];
    if (!write(writes.data(), static_cast<int>(writes.size()), file.c_str())) {
      state.SkipWithError(SYS_ProfileError());
      break;
    }
    side = 1 - side;
  }
}

BENCHMARK_CAPTURE(Save, Indexed, SYS_WritePrivateProfileStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Save, OneByOneReference, SYS_WritePrivateProfileStringsOneByOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
