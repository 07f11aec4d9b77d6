// Every section of the production drawn one frame at a time at 400 x 300,
// 1920 x 1080 and 3840 x 2160 on one core, next to a memcpy of the same frame
// in the same run. Each frame steps the section's fraction by 1/240 (four
// seconds of a section at 60 frames per second, repeated), so a run averages
// over the section's motion. The frame budget at 60 frames per second is
// 16.7 ms; the "of_60fps" counter is the share of it that one frame takes.
#include "bench/sections/section_frames.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_Section(benchmark::State& state) {
  BENCH_DrawSection(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2)));
}

// The reference: copying the whole frame once.
void BM_FrameMemcpy(benchmark::State& state) {
  auto pixels = static_cast<size_t>(state.range(1) * state.range(2));
  std::vector<uint32_t> from(pixels, 0x00123456u), to(pixels, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  BENCH_SectionBudget(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{400, 300}, std::pair{1920, 1080}, std::pair{3840, 2160}})
    b->Args({0, w, h});
  b->Unit(benchmark::kMillisecond);
}

void Sections(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{400, 300}, std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int s = 0; s < 9; ++s) b->Args({s, w, h});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FrameMemcpy)->Apply(Sizes);
BENCHMARK(BM_Section)->Apply(Sections);

}  // namespace

BENCHMARK_MAIN();
