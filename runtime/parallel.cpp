// The worker pool. A call publishes its job (work, range, band count) and a
// ticket that holds the job's generation in its upper half and the next band
// in its lower half; workers and the caller take bands by raising the ticket
// while its generation is the job's, so that a worker that wakes late can
// never take a band of a later job with the fields of an earlier one. The
// caller waits until every band taken is done before the next job. Sleeping
// and waking go through condition variables (each change of what a sleeper
// waits for is made under its mutex, so no wake-up is lost).
#include "runtime/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct Pool {
  std::mutex busy;  // held while a job runs or the workers change
  std::vector<std::thread> workers;
  std::atomic<uint32_t> generation{0};
  std::atomic<uint64_t> ticket{0};
  std::atomic<int32_t> pending{0};  // bands of the job not yet done
  std::atomic<bool> stopping{false};
  std::mutex sleep;                  // guards the workers' wait for a new generation
  std::condition_variable wake;
  std::mutex finish;                 // guards the caller's wait for the last band
  std::condition_variable finished;
  std::atomic<int32_t> threads{1};
  // The job of the current generation.
  PARALLEL_Work work = nullptr;
  void* context = nullptr;
  int32_t first = 0, last = 0;
  std::atomic<int32_t> bands{0};

  ~Pool() { Stop(); }
  void Stop();
  void Start(int32_t count);
};

thread_local bool insideWork = false;  // this thread runs a band: further calls run inline

Pool& ThePool() {
  static Pool pool;
  return pool;
}

void Pause() {
#if defined(__x86_64__)
  _mm_pause();
#endif
}

// Takes and runs bands of generation `gen` until none is left.
// The ticket and the band count are read and written in one order for all
// threads (sequentially consistent): a worker still on an earlier job that
// reads the next job's band count finds the ticket already moved on.
void RunBands(Pool& p, uint32_t gen) {
  uint64_t t = p.ticket.load();
  for (;;) {
    if (static_cast<uint32_t>(t >> 32) != gen) return;
    auto band = static_cast<int32_t>(t & 0xFFFFFFFFu);
    int32_t bands = p.bands.load();
    if (band >= bands) return;
    if (!p.ticket.compare_exchange_weak(t, t + 1)) continue;
    // The band is ours: the job cannot end before it is done, so its fields hold.
    int32_t a = PARALLEL_BandStart(p.first, p.last, bands, band);
    int32_t b = PARALLEL_BandStart(p.first, p.last, bands, band + 1);
    insideWork = true;
    p.work(p.context, a, b);
    insideWork = false;
    if (p.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      { std::lock_guard<std::mutex> hold(p.finish); }
      p.finished.notify_one();
    }
    t = p.ticket.load();
  }
}

// `seen` is the generation when the pool started the worker: a job published
// before the thread first runs is still new to it.
void WorkerLoop(Pool* p, uint32_t seen) {
  // A worker sleeps until a new generation is published or the pool stops.
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(p->sleep);
      p->wake.wait(hold, [&] {
        return p->stopping.load(std::memory_order_acquire) || p->generation.load(std::memory_order_acquire) != seen;
      });
      if (p->stopping.load(std::memory_order_acquire)) return;
      seen = p->generation.load(std::memory_order_acquire);
    }
    RunBands(*p, seen);
  }
}

void Pool::Stop() {
  if (workers.empty()) return;
  {
    std::lock_guard<std::mutex> hold(sleep);
    stopping.store(true, std::memory_order_release);
  }
  wake.notify_all();
  for (std::thread& t : workers) t.join();
  workers.clear();
  stopping.store(false, std::memory_order_release);
}

void Pool::Start(int32_t count) {
  threads.store(1, std::memory_order_release);
  workers.reserve(static_cast<size_t>(count - 1));
  uint32_t now = generation.load(std::memory_order_acquire);
  for (int32_t i = 1; i < count; ++i) {
    try {
      workers.emplace_back(WorkerLoop, this, now);
    } catch (...) {
      break;  // the threads that could start do the work
    }
  }
  threads.store(1 + static_cast<int32_t>(workers.size()), std::memory_order_release);
}

}  // namespace

int32_t PARALLEL_Cores() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(n, PARALLEL_MAX_THREADS));
}

void PARALLEL_SetThreads(int32_t count) {
  if (count <= 0) count = PARALLEL_Cores();
  count = std::min(count, PARALLEL_MAX_THREADS);
  Pool& p = ThePool();
  std::lock_guard<std::mutex> lock(p.busy);
  if (count == p.threads.load(std::memory_order_relaxed)) return;
  p.Stop();
  p.Start(count);
}

int32_t PARALLEL_Threads() { return ThePool().threads.load(std::memory_order_acquire); }

void PARALLEL_Run(int32_t first, int32_t last, int32_t bands, PARALLEL_Work work, void* context) {
  if (!work || last <= first) return;
  Pool& p = ThePool();
  int32_t items = last - first;
  if (insideWork || items == 1 || p.threads <= 1 || !p.busy.try_lock()) {
    work(context, first, last);
    return;
  }
  std::lock_guard<std::mutex> lock(p.busy, std::adopt_lock);
  if (p.threads <= 1) {
    work(context, first, last);
    return;
  }
  if (bands <= 0) bands = 4 * p.threads.load(std::memory_order_relaxed);
  bands = std::min(bands, items);
  // The new generation's ticket first: from then on no worker still on the
  // previous job can take a band, whatever it reads of the fields below.
  uint32_t gen = p.generation.load(std::memory_order_relaxed) + 1;
  p.ticket.store(uint64_t{gen} << 32);
  p.bands.store(bands);
  p.work = work;
  p.context = context;
  p.first = first;
  p.last = last;
  p.pending.store(bands, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(p.sleep);
    p.generation.store(gen, std::memory_order_release);
  }
  p.wake.notify_all();
  RunBands(p, gen);
  // The workers finish what they took: a short spin, then sleep.
  for (int spin = 0; spin < 2000; ++spin) {
    if (p.pending.load(std::memory_order_acquire) == 0) return;
    Pause();
  }
  std::unique_lock<std::mutex> hold(p.finish);
  p.finished.wait(hold, [&p] { return p.pending.load(std::memory_order_acquire) == 0; });
}
