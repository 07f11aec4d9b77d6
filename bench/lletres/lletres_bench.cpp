// The letters scene's frame: Scene1 over a full band (smoke, rays, blend) and
// the three letter passes, at 400 x 300 and 1920 x 1080, next to a memcpy of
// the same frame in the same run; the parts on their own, and the rays against
// their plain reference walk with the same blend. Each frame steps the scene's fraction by 1/256,
// so a run averages the whole swing of the light.
#include "image/image.h"
#include "scenes/lletres_local.h"
#include "scenes/scroll.h"
#include "tests/scenes/lletres_rig.h"
#include "video/view.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The fraction of frame `i`: 256 frames per swing.
float FractionOf(int64_t i) { return static_cast<float>(i & 255) / 256.0f; }

// Runs `frame` on a loaded scene of the benchmark's size with the band open.
template <typename Frame>
void RunScene(benchmark::State& state, Frame frame) {
  auto width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  LetterRig rig(width, height);
  if (!LLETRES_Init()) {
    state.SkipWithError("the scene's data cannot be loaded");
    return;
  }
  LLETRES_Action1(0.0f);
  int64_t i = 0;
  for (auto _ : state) {
    frame(FractionOf(i++));
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * int64_t{width} * height * 4);
  LLETRES_Close();
}

void BM_LetterFrame(benchmark::State& state) {
  RunScene(state, [](float f) {
    LLETRES_Scene1(f);
    LLETRES_Layer6(f);
  });
}

void BM_LetterScene1(benchmark::State& state) { RunScene(state, [](float f) { LLETRES_Scene1(f); }); }

void BM_LetterPasses(benchmark::State& state) { RunScene(state, [](float f) { LLETRES_DrawLetters(f); }); }

// The light of Scene1 (rays and blend over the scene's smoke): the scene's
// walk, or every ray walked plainly and the same blend.
template <bool kPlain>
void BM_LetterLight(benchmark::State& state) {
  RunScene(state, [](float f) {
    const LLETRES_State& s = *LLETRES_GetState();
    auto cx = static_cast<int32_t>(std::sin(6.283242f * f) * static_cast<float>(s.width / 2 - 10) + s.width / 2);
    int32_t cy = s.height / 2 - 20;
    if (!kPlain) {
      LLETRES_Light(cx, cy);
      return;
    }
    for (int32_t x = 0; x < s.width; ++x) {
      LLETRES_RayPlain(cx, cy, x, s.bandStart);
      LLETRES_RayPlain(cx, cy, x, s.bandEnd - 1);
    }
    for (int32_t y = s.bandStart; y < s.bandEnd; ++y) {
      LLETRES_RayPlain(cx, cy, 0, y);
      LLETRES_RayPlain(cx, cy, s.width - 1, y);
    }
    GLOW_Blend(GBL_Bits, reinterpret_cast<const uint32_t*>(s.background->bits), s.glow, GBL_Pixels);
  });
}

// The reference: copying the whole frame once.
void BM_FrameMemcpy(benchmark::State& state) {
  auto pixels = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> from(pixels, 0x00123456u), to(pixels, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels) * 4);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({400, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond); }

BENCHMARK(BM_FrameMemcpy)->Apply(Sizes);
BENCHMARK(BM_LetterFrame)->Apply(Sizes);
BENCHMARK(BM_LetterScene1)->Apply(Sizes);
BENCHMARK(BM_LetterPasses)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_LetterLight, false)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_LetterLight, true)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
