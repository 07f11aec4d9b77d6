// The window's scalers beside SDL's, per frame: a 400 x 300 frame onto the
// picture of a 1920 x 1080 screen (1440 x 1080), of the first window
// (1024 x 768) and at a whole factor (1200 x 900). References: SDL's own
// stretches (SDL_SoftStretchLinear, SDL_SoftStretch) and its software
// renderer clearing and drawing the frame as the window used to (a streaming
// texture updated and copied with the linear or nearest scale mode).
#include "platform/picture_scale.h"
#include "platform/sys.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kFrameWidth = 400, kFrameHeight = 300;

struct Target {
  int width, height;
};
constexpr Target kTargets[] = {{1440, 1080}, {1024, 768}, {1200, 900}};

std::vector<uint32_t> Frame() {
  std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  uint32_t state = 12345;
  for (uint32_t& word : frame) {
    state = state * 1664525u + 1013904223u;
    word = state >> 8;
  }
  return frame;
}

void SetCounters(benchmark::State& state, const Target& target) {
  state.counters["screen_pixels"] = static_cast<double>(target.width) * target.height;
  state.SetItemsProcessed(state.iterations());  // frames
}

void Ours(benchmark::State& state, DD_ScaleSet set, bool smooth) {
  if (set == DD_SCALE_AVX2 && !SYS_CpuHasAvx2()) {
    state.SkipWithError("no AVX2");
    return;
  }
  const Target target = kTargets[state.range(0)];
  std::vector<uint32_t> frame = Frame(), screen(static_cast<size_t>(target.width) * target.height);
  DD_ScaleLoops loops = DD_ScaleLoopsFor(set);
  DD_Scaler scaler = smooth ? loops.smooth : loops.sharp;
  DD_ConstPicture from{frame.data(), kFrameWidth, kFrameHeight, kFrameWidth};
  DD_Picture to{screen.data(), target.width, target.height, target.width};
  for (auto _ : state) {
    scaler(from, to);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, target);
}

void SdlStretch(benchmark::State& state, bool smooth) {
  const Target target = kTargets[state.range(0)];
  std::vector<uint32_t> frame = Frame();
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kFrameWidth, kFrameHeight, 32,
                                                         kFrameWidth * 4, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, target.width, target.height, 32, SDL_PIXELFORMAT_RGB888);
  if (!from || !to) {
    state.SkipWithError(SDL_GetError());
  } else {
    for (auto _ : state) {
      int result = smooth ? SDL_SoftStretchLinear(from, nullptr, to, nullptr) : SDL_SoftStretch(from, nullptr, to, nullptr);
      benchmark::DoNotOptimize(result);
      benchmark::ClobberMemory();
    }
    SetCounters(state, target);
  }
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
}

// The old window path: the software renderer on a surface of the picture's
// size, the frame uploaded into a texture, the area cleared and the texture drawn.
void SdlRenderer(benchmark::State& state, bool smooth) {
  const Target target = kTargets[state.range(0)];
  std::vector<uint32_t> frame = Frame();
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, target.width, target.height, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = to ? SDL_CreateSoftwareRenderer(to) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                                      kFrameWidth, kFrameHeight)
                                  : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_SetTextureScaleMode(texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_Rect place{0, 0, target.width, target.height};
    for (auto _ : state) {
      SDL_UpdateTexture(texture, nullptr, frame.data(), kFrameWidth * 4);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, &place);
      SDL_RenderPresent(renderer);
      benchmark::ClobberMemory();
    }
    SetCounters(state, target);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(to);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(sizeof(kTargets) / sizeof(kTargets[0])); ++i) b->Arg(i);
  b->ArgName("target");
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(Ours, SmoothAvx2, DD_SCALE_AVX2, true)->Apply(Args);
BENCHMARK_CAPTURE(Ours, SmoothSse2, DD_SCALE_SSE2, true)->Apply(Args);
BENCHMARK_CAPTURE(Ours, SmoothPlain, DD_SCALE_PLAIN, true)->Apply(Args);
BENCHMARK_CAPTURE(SdlStretch, Linear, true)->Apply(Args);
BENCHMARK_CAPTURE(SdlRenderer, Linear, true)->Apply(Args);
BENCHMARK_CAPTURE(Ours, SharpSse2, DD_SCALE_SSE2, false)->Apply(Args);
BENCHMARK_CAPTURE(Ours, SharpPlain, DD_SCALE_PLAIN, false)->Apply(Args);
BENCHMARK_CAPTURE(SdlStretch, Nearest, false)->Apply(Args);
BENCHMARK_CAPTURE(SdlRenderer, Nearest, false)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
