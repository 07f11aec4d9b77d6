// Flip from Memory at every depth, the word fill and copy on both paths, and the
// screen effects, each next to memcpy / memset of the same amount of memory.
#include "scenes/effects.h"
#include "video/misc.h"
#include "video/present.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "profile/frame.h"
#include "platform/window.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"
#include "platform/sys.h"
#include "bench/once.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Size {
  int32_t width, height;
};
// The order is fixed by use: the benchmarks take the size as an index in their first argument, and
// OnceWorks names its works after entry 0 as 400x300 and entry 1 as 1920x1080.
constexpr Size kSizes[] = {{400, 300}, {1920, 1080}};

void SilenceLog(const char*) {}

// A display of the frame's size and depth with a current view: full screen
// (flipping), or a window of the frame's size on a display of that size.
class Frame {
 public:
  // The settings go into globals that VIDEO_Open runs after, so they must all be set first. They
  // are shared by the whole process, so a second Frame overwrites the values of one still alive.
  Frame(Size size, uint8_t bpp, bool windowed = false) : pixels_(static_cast<size_t>(size.width) * size.height) {
    SYS_SetDebugHook(SilenceLog);
    DD_SetFakeDisplays({DD_FakeDisplay{"Bench", 1920, 1080, 32, {{1920, 1080}}}});
    GBL_Config.FixedScreen = 0;
    GBL_Config.FixedScaled = 0;
    VIDEO_Windowed = windowed;
    // The window is noted 6 wider and 23 taller than the frame: 406 x 323 for 400 x 300.
    if (windowed) SYS_NoteWindowCreated(0, 0, size.width + 6, size.height + 23, false);
    VIDEO_ScreenWidth = VIDEO_FrameWidth = static_cast<uint32_t>(size.width);
    VIDEO_ScreenHeight = VIDEO_FrameHeight = static_cast<uint32_t>(size.height);
    VIDEO_Bpp = bpp;
    // A failed open does not stop the constructor; the result is kept for the caller to ask
    // through open().
    open_ = VIDEO_Open();
    // The product is cut to 32 bits, and as the factor is odd no two pixels get the same word:
    // pixel 1 is 2654435761, pixel 2 wraps to 1013904226.
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<uint32_t>(i * 2654435761u);
    // The view is given a pointer into pixels_, so the vector must not be resized while the view
    // exists.
    view_ = VIEW_Create(size.width, size.height, size.width / 2, size.height / 2, size.width, pixels_.data());
    VIEW_SetCurrent(view_);
  }
  // Members are destroyed after this body, so the pixels still exist while the view is freed and
  // the display closed.
  ~Frame() {
    VIEW_Free(view_);
    VIDEO_Close();
  }
  bool open() const { return open_; }

 private:
  std::vector<uint32_t> pixels_;
  View* view_ = nullptr;
  bool open_ = false;
};

void FlipFromMemory(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  Frame frame(size, static_cast<uint8_t>(state.range(1)));
  // An error set before the loop makes it run zero times, so no flip is timed on a display that
  // did not open.
  if (!frame.open()) state.SkipWithError("display did not open");
  GBL_UseMMX = true;
  for (auto _ : state) VIDEO_FlipFromMemory();
  // Counts the 32-bit source whatever the screen depth, so rates compare across depths: 400 x 300
  // is 480000 bytes a flip.
  state.SetBytesProcessed(state.iterations() * size.width * size.height * 4);
}
BENCHMARK(FlipFromMemory)->ArgsProduct({{0, 1}, {15, 16, 24, 32}});

// The whole presentation of one frame (FRAME_Present: Flip from Memory, Flip
// from Video, the hand-over of the screen), overlays off.
BENCH_Work FramePath(Size size, bool windowed) {
  // The returned work shares ownership of the frame, which keeps the view and display until the
  // last copy of the work is gone.
  auto frame = std::make_shared<Frame>(size, 32, windowed);
  GBL_UseMMX = true;
  GBL_ShowFps = false;
  GBL_ShowProfile = false;
  // One presentation up front keeps any first-call cost out of the timed loop.
  FRAME_Present();
  return [frame] { FRAME_Present(); };
}

// With `sharing` 0 the screen is copied at every hand-over (the plain path).
void WholeFramePath(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  // Set before FramePath, which opens the display and already presents once.
  DD_SetScreenSharing(state.range(2) != 0);
  BENCH_Work present = FramePath(size, state.range(1) != 0);
  for (auto _ : state) present();
  state.SetBytesProcessed(state.iterations() * size.width * size.height * 4);
  // The switch is global, so it is turned back on for the benchmarks that follow.
  DD_SetScreenSharing(true);
}
BENCHMARK(WholeFramePath)->ArgNames({"size", "windowed", "sharing"})->ArgsProduct({{0, 1}, {0, 1}, {1, 0}});

// memcpy of one 32-bit frame (source and target made once).
BENCH_Work FrameMemcpy(Size size) {
  auto source = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(size.width) * size.height, 7);
  auto target = std::make_shared<std::vector<uint32_t>>(source->size());
  return [source, target] {
    std::memcpy(target->data(), source->data(), source->size() * 4);
    benchmark::DoNotOptimize(target->data());
  };
}

void MemcpyFrame(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  BENCH_Work copy = FrameMemcpy(size);
  for (auto _ : state) copy();
  state.SetBytesProcessed(state.iterations() * size.width * size.height * 4);
}
BENCHMARK(MemcpyFrame)->Arg(0)->Arg(1);

void Fill32(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  // One word more than the frame makes the count odd (120001 for 400 x 300), so a fill taking
  // several words at a time has a remainder to deal with.
  std::vector<uint32_t> target(static_cast<size_t>(size.width) * size.height + 1);
  auto count = static_cast<uint32_t>(target.size());
  for (auto _ : state) {
    if (state.range(1))
      MISC_Fill32Wide(target.data(), 0x00123456, count);
    else
      MISC_Fill32Plain(target.data(), 0x00123456, count);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * count * 4);
}
BENCHMARK(Fill32)->ArgsProduct({{0, 1}, {0, 1}});

void MemsetFrame(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  // Same length as in Fill32, extra word included, so the two rates compare directly.
  std::vector<uint32_t> target(static_cast<size_t>(size.width) * size.height + 1);
  for (auto _ : state) {
    std::memset(target.data(), 0x12, target.size() * 4);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * target.size() * 4);
}
BENCHMARK(MemsetFrame)->Arg(0)->Arg(1);

void Copy32(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  // The target takes its size from the source, which is declared first and so already built.
  std::vector<uint32_t> source(static_cast<size_t>(size.width) * size.height + 1, 9), target(source.size());
  auto count = static_cast<uint32_t>(source.size());
  for (auto _ : state) {
    if (state.range(1))
      MISC_Copy32Wide(target.data(), source.data(), count);
    else
      MISC_Copy32Plain(target.data(), source.data(), count);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * count * 4);
}
BENCHMARK(Copy32)->ArgsProduct({{0, 1}, {0, 1}});

void Effect(benchmark::State& state) {
  Size size = kSizes[state.range(0)];
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height, 0x00806040);
  SYS_SetDebugHook(SilenceLog);
  View* view = VIEW_Create(size.width, size.height, size.width / 2, size.height / 2, size.width, pixels.data());
  VIEW_SetCurrent(view);
  uint32_t count = 0;
  const EFFECT_Entry& effect = EFFECT_List(&count)[state.range(1)];
  state.SetLabel(effect.name);
  for (auto _ : state) {
    // The pixels are not refilled between passes, so each pass starts from what the last one left.
    effect.callback(0.5f);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * size.width * size.height * 4);
  VIEW_Free(view);
}
// The second argument indexes the effect table directly, so these numbers must stay within its
// length.
BENCHMARK(Effect)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}});

// The works of the comparison table, for instruction counts.
std::map<std::string, BENCH_WorkMaker> OnceWorks() {
  // The map holds makers, not works: a display is opened only when a maker is called, not while
  // the map is filled.
  std::map<std::string, BENCH_WorkMaker> works;
  for (int depth : {15, 16, 24, 32})
    works["flip-400x300-" + std::to_string(depth)] = [depth] {
      auto frame = std::make_shared<Frame>(kSizes[0], static_cast<uint8_t>(depth));
      GBL_UseMMX = true;
      return BENCH_Work([frame] { VIDEO_FlipFromMemory(); });
    };
  works["frame-1920x1080-full-screen"] = [] { return FramePath(kSizes[1], false); };
  works["frame-1920x1080-windowed"] = [] { return FramePath(kSizes[1], true); };
  for (bool windowed : {false, true})
    works[windowed ? "frame-1920x1080-windowed-copied" : "frame-1920x1080-full-screen-copied"] = [windowed] {
      // Sharing stays off when the maker returns, since the work itself runs later.
      DD_SetScreenSharing(false);
      return FramePath(kSizes[1], windowed);
    };
  works["memcpy-400x300"] = [] { return FrameMemcpy(kSizes[0]); };
  works["memcpy-1920x1080"] = [] { return FrameMemcpy(kSizes[1]); };
  return works;
}

}  // namespace

int main(int argc, char** argv) {
  // A result of zero or more ends the program with that code; a negative one goes on to the normal
  // benchmark run.
  if (int result = BENCH_RunOnce(argc, argv, OnceWorks()); result >= 0) return result;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
