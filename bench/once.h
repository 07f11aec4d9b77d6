// Single runs for instruction counts: `bench_x --once NAME` sets up the named
// piece of work, runs it once to warm up (first-use tables, lazy binding) and
// once more inside BENCH_Measured, the one function whose instructions
// scripts/instruction-ratios collects under callgrind. Each benchmark program
// lists its works, both sides of every row of the comparison table.
// Depends on: nothing.
#pragma once
#include <cstdio>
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

// Handles `--once NAME` (and `--once-list`); -1 when the arguments ask for neither.
inline int BENCH_RunOnce(int argc, char** argv, const std::map<std::string, BENCH_WorkMaker>& works) {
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
