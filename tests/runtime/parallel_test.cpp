// The worker pool: every item of a range is worked on exactly once, in bands
// of consecutive items that tile the range; one thread works inline; a call
// from inside a band, and calls from two threads at once, run to the end.
#include "runtime/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The bands one call hands out, and how often each item was worked on.
struct Record {
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> bands;
  std::vector<std::atomic<int32_t>> visits;
  int32_t first;
  Record(int32_t first, int32_t last) : visits(static_cast<size_t>(std::max(last - first, 0))), first(first) {}
};

void Note(void* context, int32_t a, int32_t b) {
  auto* r = static_cast<Record*>(context);
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->bands.emplace_back(a, b);
  }
  for (int32_t i = a; i < b; ++i) r->visits[static_cast<size_t>(i - r->first)]++;
}

}  // namespace

TEST(ParallelTest, BandsTileTheRangeAndEveryItemIsWorkedOnOnce) {
  struct Case {
    int32_t threads, first, last, bands, expectedBands;
  } const cases[] = {
      {1, 0, 100, 0, 1},       // one thread: the whole range inline
      {4, 0, 100, 0, 16},      // four bands per thread
      {4, 10, 17, 0, 7},       // no more bands than items
      {3, -50, 2161, 7, 7},    // uneven bands
      {8, 0, 1, 0, 1},         // a single item runs inline
      {8, 5, 5, 0, 0},         // nothing to do
      {8, 9, 3, 0, 0},         // an empty range
      {64, 0, 100000, 640, 640},
  };
  for (const Case& c : cases) {
    PARALLEL_SetThreads(c.threads);
    ASSERT_EQ(PARALLEL_Threads(), std::min(c.threads, PARALLEL_MAX_THREADS));
    Record r(c.first, c.last);
    PARALLEL_Run(c.first, c.last, c.bands, Note, &r);
    std::sort(r.bands.begin(), r.bands.end());
    ASSERT_EQ(static_cast<int32_t>(r.bands.size()), c.expectedBands) << c.threads << " threads, " << c.first;
    int32_t at = c.first;
    for (auto [a, b] : r.bands) {
      EXPECT_EQ(a, at);
      EXPECT_LT(a, b);
      at = b;
    }
    if (!r.bands.empty()) {
      EXPECT_EQ(at, c.last);
    }
    for (const auto& v : r.visits) ASSERT_EQ(v.load(), 1);
  }
  PARALLEL_SetThreads(1);
}

TEST(ParallelTest, OneThreadWorksOnTheCallersThreadAndManyUseOthers) {
  std::thread::id callerId = std::this_thread::get_id();
  std::mutex lock;
  std::vector<std::thread::id> seen;
  std::atomic<bool> otherThread{false};
  auto note = [&](int32_t, int32_t) {
    bool caller = std::this_thread::get_id() == callerId;
    {
      std::lock_guard<std::mutex> hold(lock);
      seen.push_back(std::this_thread::get_id());
    }
    if (!caller) otherThread = true;
    // With workers, the caller's band waits (a while at most) until a worker has taken one.
    for (int k = 0; caller && PARALLEL_Threads() > 1 && !otherThread && k < 10000; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  PARALLEL_SetThreads(1);
  PARALLEL_For(0, 1000, 50, note);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], callerId);
  PARALLEL_SetThreads(4);
  // Workers take bands (a quick worker may even take them all before the caller).
  seen.clear();
  PARALLEL_For(0, 1000, 50, note);
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [&](std::thread::id id) { return id != callerId; }), 0);
  PARALLEL_SetThreads(1);
}

TEST(ParallelTest, ZeroMeansOneThreadPerCore) {
  PARALLEL_SetThreads(0);
  EXPECT_EQ(PARALLEL_Threads(), PARALLEL_Cores());
  PARALLEL_SetThreads(-3);
  EXPECT_EQ(PARALLEL_Threads(), PARALLEL_Cores());
  PARALLEL_SetThreads(1000);
  EXPECT_EQ(PARALLEL_Threads(), PARALLEL_MAX_THREADS);
  PARALLEL_SetThreads(1);
  EXPECT_EQ(PARALLEL_Threads(), 1);
}

TEST(ParallelTest, NestedCallsAndCallsFromTwoThreadsComplete) {
  PARALLEL_SetThreads(4);
  std::atomic<int64_t> sum{0};
  // Each band of the outer call makes an inner call over its own items.
  auto outer = [&](int32_t a, int32_t b) {
    PARALLEL_For(a * 10, b * 10, 0, [&](int32_t x, int32_t y) {
      for (int32_t i = x; i < y; ++i) sum += i;
    });
  };
  auto many = [&] {
    for (int k = 0; k < 200; ++k) PARALLEL_For(0, 100, 0, outer);
  };
  std::thread other(many);
  many();
  other.join();
  // Each call adds 0 + 1 + ... + 999.
  EXPECT_EQ(sum.load(), int64_t{400} * 999 * 1000 / 2);
  PARALLEL_SetThreads(1);
}

TEST(ParallelTest, ManyShortCallsInARowLoseNoBand) {
  // The workers wake late for some calls: none of them may take a band of a later call.
  PARALLEL_SetThreads(8);
  std::vector<int32_t> hits(64, 0);
  for (int k = 0; k < 20000; ++k) {
    PARALLEL_For(0, 64, 0, [&](int32_t a, int32_t b) {
      for (int32_t i = a; i < b; ++i) hits[static_cast<size_t>(i)]++;
    });
  }
  for (int32_t h : hits) EXPECT_EQ(h, 20000);
  PARALLEL_SetThreads(1);
}
