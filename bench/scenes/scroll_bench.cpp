// Scroll text speed: one scroll frame (decay, sixteen text rows, glow passes,
// blend) at 400 × 300 and 1920 × 1080, next to a memcpy of the same frame in
// the same run. The font and text are the production's, from the build's data.
#include "guio/timeline.h"
#include "scenes/scroll.h"
#include "video/view.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

struct Frame {
  std::vector<uint32_t> pixels, background;
  View* view;
  Frame(int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height), background(pixels.size(), 0x00203040u) {
    view = VIEW_Create(width, height, width / 2, height / 2, width, pixels.data());
    VIEW_SetCurrent(view);
  }
  ~Frame() { VIEW_Free(view); }
};

void BM_ScrollFrame(benchmark::State& state) {
  Frame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(TAVOLEN_ASSET_DIR);
  bool started = SCROLL_Init();
  std::filesystem::current_path(previous);
  if (!started) {
    state.SkipWithError("the production's font and text are missing; build the data first");
    return;
  }
  float seconds = 0.0f;
  for (auto _ : state) {
    std::memcpy(frame.pixels.data(), frame.background.data(), frame.pixels.size() * 4);
    GUIO_Seconds = seconds;
    seconds += 0.02f;  // 50 frames per second of scroll time
    SCROLL_Scene1(0.0f);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  SCROLL_Close();
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameMemcpy(benchmark::State& state) {
  size_t count = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> from(count, 1), to(count);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), count * 4);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ScrollFrame)->Args({400, 300})->Args({1920, 1080});
BENCHMARK(BM_FrameMemcpy)->Args({400, 300})->Args({1920, 1080});
BENCHMARK_MAIN();
