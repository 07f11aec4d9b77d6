// The full-frame passes on one thread and on every core, side by side in one
// run: each section of the production at 1920 x 1080 and 3840 x 2160 (one
// frame at a time, as bench_sections draws them), and the letters scene's
// light rays alone. The threaded rows need the machine's cores: `make bench`
// runs this program unpinned. "of_60fps" is the share of a 60 fps frame's
// 16.7 ms that one frame takes.
#include "runtime/parallel.h"
#include "scenes/light_rays.h"
#include "bench/sections/section_frames.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Arguments: section, width, height, threads.
void BM_SectionThreads(benchmark::State& state) {
  PARALLEL_SetThreads(static_cast<int32_t>(state.range(3)));
  BENCH_DrawSection(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2)));
  PARALLEL_SetThreads(1);
}

// The rays of a light in the middle of a 3840 x 2160 frame's band over patchy
// smoke (the scene's scale and band); arguments: light column, threads.
void BM_RaysThreads(benchmark::State& state) {
  constexpr int32_t kWidth = 3840, kHeight = 2160;
  std::vector<uint8_t> density(static_cast<size_t>(kWidth) * kHeight), glow(density.size());
  std::vector<int32_t> rows(kHeight);
  uint32_t seed = 12345u;
  for (size_t p = 0; p < density.size(); ++p) {
    seed = seed * 1664525u + 1013904223u;
    size_t x = p % kWidth, y = p / kWidth;
    density[p] = ((x / 40 + y / 30) % 3 == 0) ? static_cast<uint8_t>((seed >> 24) % 120) : 0;
  }
  for (int32_t r = 0; r < kHeight; ++r) rows[static_cast<size_t>(r)] = r * kWidth;
  RAYS_Field field{density.data(), glow.data(), rows.data(), kWidth, kHeight, kWidth};
  RAYS_Source light{static_cast<int32_t>(state.range(0)), 936, 0, RAYS_InvScale(7.2f), 119};
  PARALLEL_SetThreads(static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    RAYS_LightShared(field, light, 360, 1800);
    benchmark::DoNotOptimize(glow.data());
    benchmark::ClobberMemory();
  }
  BENCH_SectionBudget(state);
  PARALLEL_SetThreads(1);
}

void Sections(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int s = 0; s < 9; ++s)
      for (int threads : {1, PARALLEL_Cores()}) b->Args({s, w, h, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void Lights(benchmark::internal::Benchmark* b) {
  // The light in the middle (four fans) and far to the side (one ray at a time).
  for (int column : {1920, 600})
    for (int threads : {1, 2, 4, PARALLEL_Cores()}) b->Args({column, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RaysThreads)->Apply(Lights);
BENCHMARK(BM_SectionThreads)->Apply(Sections);

}  // namespace

BENCHMARK_MAIN();
