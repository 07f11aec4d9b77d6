/*
 * Times work by the processor clock of the calling thread, so work handed to other threads is not
 * counted; the ratio divides two such best times.
 */
#include "tests/support/cpu_time.h"

#include <algorithm>
#include <ctime>

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double BestCpuSeconds(const std::function<void()>& work, int runs) {
  // Larger than a real run, so the first measurement replaces it.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    double start = ThreadSeconds();
    work();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

double CpuTimeRatio(const std::function<void()>& hostile, const std::function<void()>& benign, int runs) {
  double benignSeconds = std::max(BestCpuSeconds(benign, runs), 1e-3);
  return BestCpuSeconds(hostile, runs) / benignSeconds;
}
