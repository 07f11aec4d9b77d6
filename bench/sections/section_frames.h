// What the section benchmarks share: one section of the production drawn a
// frame at a time, each frame stepping the section's fraction by 1/240 (four
// seconds of a section at 60 frames per second, repeated), and the share of a
// 60 fps frame's 16.7 ms that one frame takes ("of_60fps").
#pragma once
#include "tests/scenes/section_rig.h"

#include <benchmark/benchmark.h>

#include <cstdint>

constexpr int kSectionFramesPerRun = 240;
constexpr double kSectionBudgetSeconds = 1.0 / 60.0;

// Sets the "of_60fps" counter from the run's iterations.
inline void BENCH_SectionBudget(benchmark::State& state) {
  state.counters["of_60fps"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSectionBudgetSeconds,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Draws section `index` at width x height for every iteration of `state`.
inline void BENCH_DrawSection(benchmark::State& state, int index, int width, int height) {
  SectionRig rig(width, height);
  if (!rig.ok()) {
    state.SkipWithError("the production's data cannot be loaded");
    return;
  }
  rig.Start(index);
  int64_t i = 0;
  for (auto _ : state) {
    rig.Frame(index, static_cast<float>(i++ % kSectionFramesPerRun) / kSectionFramesPerRun);
    benchmark::DoNotOptimize(rig.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kProductionSections[index].name);
  BENCH_SectionBudget(state);
}
