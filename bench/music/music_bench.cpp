// Loading the production's module, and a seek into it: through the music
// layer (MUSIC_Load on an offline output, the whole path a start takes) next
// to the reference, libopenmpt's default load of the same bytes, which plays
// every subsong through once to learn its length. The seek rows place the
// module 120 s in right after the load, as a start with TAVOLEN_START does.
// Both sides keep their large blocks in the C library's heap (no mapping and
// unmapping per load), so that the page faults of a fresh mapping, costly
// and uneven on a virtual machine, do not drown the loads.
#include "music/music.h"
#include "platform/audio.h"
#include "platform/sys.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kModule = std::string(TAVOLEN_RUN_DIR) + "/dunor3.it";

void Quiet(const char*) {}

const bool kHeapOnly = [] {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

void Ours(benchmark::State& state, double seekTo) {
  SYS_SetDebugHook(Quiet);
  AUDIO_SetOffline(true);
  for (auto _ : state) {
    if (!MUSIC_Init(44100, 0) || !MUSIC_Load(kModule.c_str())) {
      state.SkipWithError(("cannot load " + kModule).c_str());
      break;
    }
    if (seekTo > 0) MUSIC_PlayFrom(seekTo);
    MUSIC_Free();
  }
}

void Reference(benchmark::State& state, double seekTo) {
  for (auto _ : state) {
    std::ifstream in(kModule, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                                                nullptr, nullptr);
    if (!module) {
      state.SkipWithError(("cannot load " + kModule).c_str());
      break;
    }
    if (seekTo > 0) benchmark::DoNotOptimize(openmpt_module_set_position_seconds(module, seekTo));
    openmpt_module_destroy(module);
  }
}

BENCHMARK_CAPTURE(Ours, ModuleLoad, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, ModuleLoad, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, ModuleLoadAndSeek, 120.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, ModuleLoadAndSeek, 120.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
