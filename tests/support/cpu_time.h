// Test helper for checks that a cost grows linearly: the processor time of
// this thread (not the wall clock, which other processes disturb), best of a
// few runs, so that a hostile input is compared with a benign one of the same
// size as a ratio, never against an absolute time.
#pragma once
#include <functional>

// Least processor time of this thread, in seconds, over `runs` calls of `work`.
double BestCpuSeconds(const std::function<void()>& work, int runs = 3);
// BestCpuSeconds(hostile) / BestCpuSeconds(benign), with the benign time held
// to at least a millisecond so that a tiny baseline cannot inflate the ratio.
double CpuTimeRatio(const std::function<void()>& hostile, const std::function<void()>& benign, int runs = 3);
