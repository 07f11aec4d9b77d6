// Single runs for instruction counts: `bench_x --once NAME` sets up the named
// piece of work, runs it once to warm up (first-use tables, lazy binding) and
// once more inside BENCH_Measured, the one function whose instructions
// scripts/instruction-ratios collects under callgrind. Each benchmark program
// lists its works, both sides of every row of the comparison table.
//
// Paired timing for the table's time ratios: `bench_x --pair OURS REFERENCE
// REPETITIONS SECONDS` sets both works up, then in every repetition times
// OURS, REFERENCE, REFERENCE, OURS back to back (each side run enough times to
// take about SECONDS of processor time) and prints one line per repetition:
// the four times per run in nanoseconds. Both sides of a repetition thus see
// the same state of a shared machine, and a drift within it cancels out.
// Depends on: nothing.
#pragma once
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using BENCH_Work = std::function<void()>;
// Makes the work (setting up whatever it needs, outside the count).
using BENCH_WorkMaker = std::function<BENCH_Work()>;

// The counted run.
__attribute__((noinline)) inline void BENCH_Measured(const BENCH_Work& work) {
  work();
  asm volatile("" ::: "memory");
}

// Processor time of this thread in nanoseconds.
inline int64_t BENCH_ThreadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Runs of `work` that take about `seconds` of processor time (at least one).
inline int64_t BENCH_RunsFor(const BENCH_Work& work, double seconds) {
  int64_t runs = 1;
  for (;;) {
    int64_t start = BENCH_ThreadNanoseconds();
    for (int64_t i = 0; i < runs; ++i) work();
    int64_t spent = BENCH_ThreadNanoseconds() - start;
    if (spent >= seconds * 1e9 / 4 || runs >= (int64_t{1} << 40)) {
      double scaled = spent > 0 ? runs * seconds * 1e9 / spent : runs * 2.0;
      return scaled < 1 ? 1 : static_cast<int64_t>(scaled);
    }
    runs *= 4;
  }
}

// Nanoseconds per run over `runs` runs.
inline double BENCH_TimeRuns(const BENCH_Work& work, int64_t runs) {
  int64_t start = BENCH_ThreadNanoseconds();
  for (int64_t i = 0; i < runs; ++i) work();
  asm volatile("" ::: "memory");
  return static_cast<double>(BENCH_ThreadNanoseconds() - start) / static_cast<double>(runs);
}

inline int BENCH_RunPair(const BENCH_Work& ours, const BENCH_Work& reference, int repetitions, double seconds) {
  ours();
  reference();
  const int64_t oursRuns = BENCH_RunsFor(ours, seconds), referenceRuns = BENCH_RunsFor(reference, seconds);
  for (int r = 0; r < repetitions; ++r) {
    double a1 = BENCH_TimeRuns(ours, oursRuns), b1 = BENCH_TimeRuns(reference, referenceRuns);
    double b2 = BENCH_TimeRuns(reference, referenceRuns), a2 = BENCH_TimeRuns(ours, oursRuns);
    std::printf("%.3f %.3f %.3f %.3f\n", a1, b1, b2, a2);
    std::fflush(stdout);
  }
  return 0;
}

// Handles `--once NAME`, `--once-list` and `--pair OURS REFERENCE REPETITIONS
// SECONDS`; -1 when the arguments ask for none of them.
inline int BENCH_RunOnce(int argc, char** argv, const std::map<std::string, BENCH_WorkMaker>& works) {
  if (argc == 6 && std::strcmp(argv[1], "--pair") == 0) {
    auto ours = works.find(argv[2]), reference = works.find(argv[3]);
    int repetitions = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    if (ours == works.end() || reference == works.end() || repetitions < 1 || !(seconds > 0)) {
      std::fprintf(stderr, "--pair needs two works of --once-list, repetitions and seconds\n");
      return 2;
    }
    BENCH_Work a = ours->second(), b = reference->second();
    return BENCH_RunPair(a, b, repetitions, seconds);
  }
  if (argc == 2 && std::strcmp(argv[1], "--once-list") == 0) {
    for (const auto& [name, maker] : works) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "--once") != 0) return -1;
  auto found = works.find(argv[2]);
  if (found == works.end()) {
    std::fprintf(stderr, "no work named %s\n", argv[2]);
    return 2;
  }
  BENCH_Work work = found->second();
  work();
  BENCH_Measured(work);
  return 0;
}
