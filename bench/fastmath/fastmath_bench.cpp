// Fast square root and the plane of a triangle, each next to its reference
// (the library's sqrtf, and the plane normalised with it) in one run.
#include "scene3d/fastmath.h"
#include "scene3d/geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The table is filled once, before any benchmark runs (and outside their counts).
const bool tableReady = (FASTMATH_Init(), true);

std::vector<float> Inputs() {
  std::vector<float> values(4096);
  float x = 0.001f;
  for (float& v : values) v = (x *= 1.0037f);
  return values;
}

void BM_FastSqrt(benchmark::State& state) {
  benchmark::DoNotOptimize(tableReady);
  std::vector<float> values = Inputs();
  for (auto _ : state) {
    float sum = 0;
    for (float v : values) sum += FASTMATH_Sqrt(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FastSqrt);

void BM_ReferenceSqrtf(benchmark::State& state) {
  std::vector<float> values = Inputs();
  for (auto _ : state) {
    float sum = 0;
    for (float v : values) sum += std::sqrt(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ReferenceSqrtf);

// The plane with an exact root and division, as a plain reference.
Plane ReferencePlane(const Vector& p0, const Vector& p1, const Vector& p2) {
  Vector a = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  Vector n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length == 0) return {{0, 0, 0}, 0};
  n = {n.x / length, n.y / length, n.z / length};
  return {n, n.x * p0.x + n.y * p0.y + n.z * p0.z};
}

std::vector<Vector> Triangles() {
  std::vector<Vector> points(3 * 1024);
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {std::sin(i * 0.37f) * 10, std::cos(i * 0.11f) * 7, static_cast<float>(i % 17)};
  return points;
}

template <Plane (*Fn)(const Vector&, const Vector&, const Vector&)>
void BM_Plane(benchmark::State& state) {
  benchmark::DoNotOptimize(tableReady);
  std::vector<Vector> points = Triangles();
  for (auto _ : state) {
    float sum = 0;
    for (size_t i = 0; i + 2 < points.size(); i += 3) sum += Fn(points[i], points[i + 1], points[i + 2]).distance;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size() / 3));
}
BENCHMARK(BM_Plane<PlaneFromTriangle>)->Name("BM_PlaneFromTriangle");
BENCHMARK(BM_Plane<ReferencePlane>)->Name("BM_ReferencePlane");

}  // namespace

BENCHMARK_MAIN();
