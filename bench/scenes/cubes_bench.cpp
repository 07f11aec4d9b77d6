// The cubes scenes' speed on the production's data: one physics step of the
// five soft-body letters (and its cost per vertex squared, the springs being
// quadratic), a PHYSICS frame and a FINAL frame at 400 x 300 and 1920 x 1080,
// each next to a memcpy of the same frame in the same run.
#include "scenes/final.h"
#include "scenes/physics_local.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "render/clipper.h"
#include "render/render.h"
#include "render/transformation_buffer.h"
#include "render/zorder.h"
#include "render/zview.h"
#include "runtime/settings.h"
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"
#include "tools/cubes_scene/cubes_scene.h"
#include "tools/dusk_backdrop/dusk_backdrop.h"
#include "video/view.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

uint32_t tick = 1000;
uint32_t Tick() { return tick; }

// The production's two files in a temporary working folder, the engine's
// drawing set-up at one frame size, and a clock the benchmark moves.
class Stage {
 public:
  Stage(int width, int height) {
    static bool written = false;
    if (!written) {
      std::string folder = (std::filesystem::temp_directory_path() / "bench_cubesXXXXXX").string();
      if (!mkdtemp(folder.data())) std::abort();
      std::filesystem::current_path(folder);
      std::filesystem::create_directories("cubs");
      std::filesystem::create_directories("fons");
      T3DW_Scene scene;
      std::string error;
      if (!CUBES_Build(CUBES_Params{}, &scene, &error) || !T3DW_Save(scene, "cubs/dun.t3d", &error) ||
          !DUSK_WriteJpeg(DUSK_Render(DUSK_WIDTH, DUSK_HEIGHT), DUSK_WIDTH, DUSK_HEIGHT, DUSK_QUALITY,
                          "fons/fons2.jpg", &error))
        std::abort();
      static SYS_Clock clock = SYS_RealClock();
      clock.tickCount = Tick;
      SYS_SetClock(&clock);
      FASTMATH_Init();
      TEXTURE_InitSloter(32);
      written = true;
    }
    view = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
    VIEW_SetCurrent(view);
    zview = ZVIEW_Create(width, height, width, nullptr);
    ZVIEW_SetCurrent(zview);
    RENDER_Init(&zorder, &clipper, &shared);
  }
  ~Stage() {
    ZVIEW_Free(zview);
    VIEW_Free(view);
  }
  View* view;
  ZView* zview;
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TransformationBuffer shared{20000, 4};
};

void BM_PhysicsStep(benchmark::State& state) {
  Stage stage(400, 300);
  if (!PHYSICS_Init()) std::abort();
  PHYSICS_State* s = PHYSICS_GetState();
  double squares = 0;
  for (const PHYSICS_Letter& l : s->letters) squares += double(l.body.count) * l.body.count;
  for (auto _ : state)
    for (PHYSICS_Letter& l : s->letters) PHYSICS_Step(&l, l.gravity);
  state.counters["vertices^2"] = squares;
  state.counters["s_per_vertex^2"] =
      benchmark::Counter(squares, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  PHYSICS_Close();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// A PHYSICS frame with the physics on and the boxes turning; the tick count
// moves 1 ms a frame, so one frame in 25 carries a step, as at 1000 frames per second.
void BM_PhysicsFrame(benchmark::State& state) {
  Stage stage(int(state.range(0)), int(state.range(1)));
  if (!PHYSICS_Init()) std::abort();
  PHYSICS_OnOff(0);
  PHYSICS_Rotate(0);
  for (auto _ : state) {
    ++tick;
    GUIO_Seconds += 0.001f;
    PHYSICS_MakeScene(0.0f);
  }
  PHYSICS_Close();
}
BENCHMARK(BM_PhysicsFrame)->Args({400, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// A FINAL frame: the background and the flight, over the whole animation.
void BM_FinalFrame(benchmark::State& state) {
  Stage stage(int(state.range(0)), int(state.range(1)));
  if (!FINAL_Init()) std::abort();
  float f = 0.0f;
  for (auto _ : state) {
    FINAL_Scene(0.0f);
    FINAL_Cubs(f);
    f += 0.00137f;
    if (f >= 1.0f) f -= 1.0f;
  }
  FINAL_Close();
}
BENCHMARK(BM_FinalFrame)->Args({400, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The reference: copying a frame's pixels once.
void BM_MemcpyFrame(benchmark::State& state) {
  size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
  std::vector<uint32_t> from(pixels, 0x00203040u), to(pixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Args({400, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  GBL_Config.Priority = -1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
