// Rasterizer and renderer speed: fill rate of the opaque, average and alpha
// spans on large triangles, small-triangle throughput, and RENDER_Object on a
// 5000-face mesh, each next to memset of the same pixels and a plain scanline
// loop in the same run.
#include "render/clipper.h"
#include "scene3d/fastmath.h"
#include "render/raster.h"
#include "render/render.h"
#include "scene3d/texture.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/zorder.h"
#include "render/zview.h"
#include "runtime/globals.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "tools/t3d_writer/t3d_writer.h"
#include "video/view.h"
#include "bench/once.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
// The large triangle: half the frame, 153600 pixels.
constexpr float kLarge[3][2] = {{0, 0}, {640, 0}, {0, 480}};
constexpr int64_t kLargePixels = 640 * 480 / 2;

// A 640 x 480 View and Z view made current for the whole run.
struct Target {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0x00102030u);
  std::vector<float> depth = std::vector<float>(kWidth * kHeight, 0.0f);
  View* view;
  ZView* zview;
  Target() {
    view = VIEW_Create(kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth, pixels.data());
    VIEW_SetCurrent(view);
    zview = ZVIEW_Create(kWidth, kHeight, kWidth, depth.data());
    ZVIEW_SetCurrent(zview);
  }
};

Target& TheTarget() {
  static Target target;
  return target;
}

// Runs one triangle entry on a record built from three screen points.
void DrawLarge(int entry) {
  const float(*p)[2] = kLarge;
  ZAlphaTriangle z{{{p[0][0], p[0][1], 0.5f}, {p[1][0], p[1][1], 0.5f}, {p[2][0], p[2][1], 0.5f}},
                   0x00808080u, 0x00C08040u};
  ZTriangle zc{{z.v[0], z.v[1], z.v[2]}, 0x00C08040u};
  AlphaTriangle2D a{{{p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]}}, 0x00808080u,
                    0x00C08040u};
  Triangle2D t{{a.v[0], a.v[1], a.v[2]}, 0x00C08040u};
  switch (entry) {
    case 0: RASTER_SolidTri(&t); break;
    case 1: RASTER_HalfTri(&t); break;
    case 2: RASTER_AlphaTri(&a); break;
    case 3: RASTER_ZSolidTri(&zc); break;
  }
}

// Fill rate of a span family on the large triangle. Arguments: entry, MMX,
// reference loops.
void BM_LargeTriangle(benchmark::State& state) {
  TheTarget();
  GBL_UseMMX = state.range(1) != 0;
  RASTER_UseReferenceSpans(state.range(2) != 0);
  RASTER_ZMode = 2;
  for (auto _ : state) {
    DrawLarge(static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  RASTER_UseReferenceSpans(false);
  GBL_UseMMX = false;
  state.SetItemsProcessed(state.iterations() * kLargePixels);
}
BENCHMARK(BM_LargeTriangle)
    ->ArgNames({"entry", "mmx", "reference"})
    ->Args({0, 0, 0})->Args({0, 1, 0})->Args({0, 0, 1})
    ->Args({1, 0, 0})->Args({1, 0, 1})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0});

// memset of the same number of pixels, in one block.
void BM_MemsetSamePixels(benchmark::State& state) {
  Target& t = TheTarget();
  for (auto _ : state) {
    std::memset(t.pixels.data(), 0x40, kLargePixels * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLargePixels);
}
BENCHMARK(BM_MemsetSamePixels);

// One row of the large triangle as the rasterizer fills it: its first pixel
// (an index into the frame) and its length.
struct Span {
  size_t first, count;
};

// The large triangle's spans, found by drawing it once on a cleared frame and
// reading back which pixels it set: exactly the bytes the span fill writes.
const std::vector<Span>& LargeSpans() {
  static const std::vector<Span> spans = [] {
    Target& t = TheTarget();
    std::vector<uint32_t> kept = t.pixels;
    std::fill(t.pixels.begin(), t.pixels.end(), 0u);
    DrawLarge(0);
    std::vector<Span> list;
    for (size_t y = 0; y < kHeight; ++y) {
      const uint32_t* row = t.pixels.data() + y * kWidth;
      size_t x = 0;
      while (x < kWidth) {
        if (row[x] == 0) { ++x; continue; }
        size_t end = x;
        while (end < kWidth && row[end] != 0) ++end;
        list.push_back({y * kWidth + x, end - x});
        x = end;
      }
    }
    t.pixels = kept;
    return list;
  }();
  return spans;
}

// memset of each of those spans where the triangle lies: the same bytes, the
// same addresses and alignment, one call per row. The fair reference of the
// span fill, whose own work on top is the edge walk.
void MemsetSpans(Target& t) {
  for (const Span& span : LargeSpans()) std::memset(t.pixels.data() + span.first, 0x40, span.count * 4);
}

void BM_MemsetSameSpans(benchmark::State& state) {
  Target& t = TheTarget();
  size_t pixels = 0;
  for (const Span& span : LargeSpans()) pixels += span.count;
  for (auto _ : state) {
    MemsetSpans(t);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
}
BENCHMARK(BM_MemsetSameSpans);

// A plain scanline loop over the same triangle: integer row walk with the
// edge x computed per row, one store per pixel.
void BM_PlainScanline(benchmark::State& state) {
  Target& t = TheTarget();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      int xr = static_cast<int>(std::lrint(640.0f - y * (640.0f / 480.0f)));
      uint32_t* row = t.pixels.data() + y * kWidth;
      for (int x = 0; x < xr; ++x) row[x] = 0x00C08040u;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLargePixels);
}
BENCHMARK(BM_PlainScanline);

// Small triangles of about 20 pixels each, spread over the frame.
std::vector<Triangle2D> SmallTriangles() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, 630), y(0, 470);
  std::vector<Triangle2D> list;
  for (int i = 0; i < 4096; ++i) {
    float px = x(rng), py = y(rng);
    list.push_back({{{px, py}, {px + 6.3f, py + 0.4f}, {px + 0.2f, py + 6.1f}}, 0x00A0A0A0u});
  }
  return list;
}

void BM_SmallTriangles(benchmark::State& state) {
  TheTarget();
  GBL_UseMMX = state.range(0) != 0;
  std::vector<Triangle2D> list = SmallTriangles();
  for (auto _ : state) {
    for (const Triangle2D& t : list) RASTER_SolidTri(&t);
    benchmark::ClobberMemory();
  }
  GBL_UseMMX = false;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_SmallTriangles)->ArgName("mmx")->Arg(0)->Arg(1);

// A 50 x 50 grid of quads (5000 faces, 2601 shared vertices) filling most of
// the frame, loaded through the T3D writer and loader.
struct Mesh {
  T3DScene scene;
  View3D* view3d;
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_TransformationBuffer shared{20000, 4};
  Mesh() {
    FASTMATH_Init();
    TEXTURE_InitSloter(8);
    view3d = VIEW3D_CreateCentred(kWidth, kHeight, 1.0f, 10000.0f, 75.0f, 1.0f);
    VIEW3D_SetCurrent(view3d);
    RENDER_Init(&zorder, &clipper, &shared);
    T3DW_Scene s;
    T3DW_Object o;
    o.name = "grid";
    for (int y = 0; y <= 50; ++y)
      for (int x = 0; x <= 50; ++x) o.vertices.push_back({x - 25.0f, y - 25.0f, 0.03f * x * y});
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) {
        uint16_t a = uint16_t(y * 51 + x), up = uint16_t(a + 51);
        o.faces.push_back({a, up, uint16_t(a + 1)});
        o.faces.push_back({uint16_t(a + 1), up, uint16_t(up + 1)});
      }
    s.objects.push_back(o);
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench_render_grid_" + std::to_string(getpid()) + ".t3d")).string();
    T3DW_Save(s, path, nullptr);
    scene.Load(path.c_str(), "");
    std::filesystem::remove(path);
    for (uint32_t i = 0; i < scene.objects[0].faceCount; ++i)
      scene.objects[0].faces[i].colour = 0x00806040u + i;
  }
};

Mesh& TheMesh() {
  static Mesh mesh;
  return mesh;
}

// One frame of the mesh: clear the depth, draw (deferred: reset, draw, flush).
BENCH_Work MeshFrame(uint32_t pipeline, uint32_t zflags, int distance) {
  Target& t = TheTarget();
  Mesh& mesh = TheMesh();
  Matrix m;
  MatrixTranslation(&m, 0, 0, static_cast<float>(distance));
  return [&t, &mesh, m, pipeline, zflags] {
    FrustumToObjectSpace(&mesh.clipper.planeSet, m);
    std::memset(t.depth.data(), 0, t.depth.size() * sizeof(float));
    if (pipeline & 2) mesh.zorder.Reset();
    RENDER_Object(0, m, mesh.scene.objects[0], pipeline, 0, 1, 0, zflags);
    if (pipeline & 2) mesh.zorder.Flush();
  };
}

// RENDER_Object of the 5000-face mesh. Arguments: pipeline, zflags, and the
// distance: at 85 its sphere is inside the frustum, at 45 every face goes
// through the clipper.
void BM_RenderObject(benchmark::State& state) {
  BENCH_Work frame = MeshFrame(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                               static_cast<int>(state.range(2)));
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_RenderObject)
    ->ArgNames({"pipeline", "zflags", "distance"})
    ->Args({0, 0, 85})->Args({1, 0, 85})->Args({1, 7, 85})->Args({3, 0, 85})
    ->Args({1, 7, 45})->Args({3, 0, 45});

// The same pixel work as BM_RenderObject without any geometry: clearing the
// depth and memset of the frame.
void BM_RenderObjectMemset(benchmark::State& state) {
  Target& t = TheTarget();
  for (auto _ : state) {
    std::memset(t.depth.data(), 0, t.depth.size() * sizeof(float));
    std::memset(t.pixels.data(), 0x40, t.pixels.size() * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderObjectMemset);

// The works of the comparison table, for instruction counts.
std::map<std::string, BENCH_WorkMaker> OnceWorks() {
  return {
      {"span-solid", [] { TheTarget(); return BENCH_Work([] { DrawLarge(0); }); }},
      {"span-memset",
       [] {
         Target& t = TheTarget();
         return BENCH_Work([&t] { std::memset(t.pixels.data(), 0x40, kLargePixels * 4); });
       }},
      {"span-memset-spans",
       [] {
         Target& t = TheTarget();
         LargeSpans();
         return BENCH_Work([&t] { MemsetSpans(t); });
       }},
      {"render-pipeline3", [] { return MeshFrame(3, 0, 85); }},
      {"render-pipeline1", [] { return MeshFrame(1, 0, 85); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (int result = BENCH_RunOnce(argc, argv, OnceWorks()); result >= 0) return result;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
