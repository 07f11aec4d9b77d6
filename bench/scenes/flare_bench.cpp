// Bezier flare scene speed: one frame of "dunorBEZIER_Scene1" at 400 × 300 and
// 1920 × 1080, averaged over fractions spread across the scene, next to a
// memcpy of the same frame in the same run. Items per second are frames per
// second. `bench_flare --once W H` draws 64 frames and exits (for callgrind).
#include "scenes/flare.h"
#include "render/view3d.h"
#include "tools/flare/flare_picture.h"
#include "tools/tga_writer/tga_writer.h"
#include "video/view.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFractions = 64;  // frames spread evenly over the scene

// The scene loaded from a flare picture written into a temporary folder, and
// a frame of the given size with the engine's projection, both current.
class Stage {
 public:
  Stage(int width, int height) : pixels_(size_t(width) * height, 0) {
    namespace fs = std::filesystem;
    folder_ = fs::temp_directory_path() / ("tavolen_flare_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "bezier");
    previous_ = fs::current_path();
    fs::current_path(folder_);
    TGAW_Write32("bezier/flare1.tga", FLAREPIC_SIZE, FLAREPIC_SIZE, FLAREPIC_Texel);
    ok_ = FLARE_Init();
    view3d_ = VIEW3D_CreateCentred(width, height, 1.0f, 10000.0f, 75.0f, 1.0f);
    GBL3D_MainView = view3d_;
    view_ = VIEW_Create(width, height, width / 2, height / 2, width, pixels_.data());
    VIEW_SetCurrent(view_);
  }
  ~Stage() {
    FLARE_Close();
    VIEW_Free(view_);
    GBL3D_MainView = nullptr;
    VIEW3D_Free(view3d_);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  bool ok() const { return ok_ && view_ && view3d_; }
  uint32_t* pixels() { return pixels_.data(); }

 private:
  std::vector<uint32_t> pixels_;
  std::filesystem::path folder_, previous_;
  View* view_ = nullptr;
  View3D* view3d_ = nullptr;
  bool ok_ = false;
};

float Fraction(int64_t i) { return float(i % kFractions) / float(kFractions - 1); }

void BM_FlareFrame(benchmark::State& state) {
  Stage stage(int(state.range(0)), int(state.range(1)));
  if (!stage.ok()) {
    state.SkipWithError("the flare scene did not start");
    return;
  }
  int64_t i = 0;
  for (auto _ : state) {
    FLARE_Scene1(Fraction(i++));
    benchmark::DoNotOptimize(stage.pixels()[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MemcpyFrame(benchmark::State& state) {
  size_t words = size_t(state.range(0)) * size_t(state.range(1));
  std::vector<uint32_t> from(words, 0x00102030u), to(words);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), words * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FlareFrame)->Args({400, 300})->Args({1920, 1080});
BENCHMARK(BM_MemcpyFrame)->Args({400, 300})->Args({1920, 1080});

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    Stage stage(std::atoi(argv[2]), std::atoi(argv[3]));
    if (!stage.ok()) return 1;
    for (int i = 0; i < kFractions; ++i) FLARE_Scene1(Fraction(i));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
