// The worker pool of the full-frame passes: persistent threads that split a
// range (rows of the frame, or any other count) into consecutive bands and
// work on them together with the calling thread, which returns once every
// band is done. A pass split this way gives the same bytes whatever the
// number of threads, as long as each band writes only its own part.
// One thread (the setting 1) runs the work inline, once, over the whole
// range: the plain single-threaded path. The pool never allocates per call;
// a call made while the pool is busy (from a worker, or from a second thread)
// runs inline too.
// Depends on: the standard library only.
#pragma once
#include <cstdint>
#include <type_traits>

// The work of one band: the range [first, last) of the whole.
using PARALLEL_Work = void (*)(void* context, int32_t first, int32_t last);

// The number of threads the passes use: 0 means one per processor core, 1
// the calling thread alone; larger counts are capped at PARALLEL_MAX_THREADS.
// Starts or stops workers at once. Called by the intro after reading the
// settings (Threads) and by capture (--threads).
constexpr int32_t PARALLEL_MAX_THREADS = 64;
void PARALLEL_SetThreads(int32_t count);
// The threads in use, the calling thread included (at least 1).
int32_t PARALLEL_Threads();
// The processor cores of this machine (at least 1).
int32_t PARALLEL_Cores();

// Runs `work` over [first, last) split into `bands` consecutive bands of
// nearly equal size (at most last - first; 0 or less: four per thread),
// shared by the threads; returns when all are done. One thread, or a range of
// at most one item, runs work(context, first, last) inline.
void PARALLEL_Run(int32_t first, int32_t last, int32_t bands, PARALLEL_Work work, void* context);

// The same with any callable f(first, last), kept by reference.
template <class F>
void PARALLEL_For(int32_t first, int32_t last, int32_t bands, F&& f) {
  using Fn = std::remove_reference_t<F>;
  PARALLEL_Run(
      first, last, bands, [](void* context, int32_t a, int32_t b) { (*static_cast<Fn*>(context))(a, b); },
      const_cast<void*>(static_cast<const void*>(&f)));
}

// Band k of `bands` over [first, last): its first item (k = bands gives last).
inline int32_t PARALLEL_BandStart(int32_t first, int32_t last, int32_t bands, int32_t k) {
  return first + static_cast<int32_t>(static_cast<int64_t>(last - first) * k / bands);
}
