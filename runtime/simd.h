// Which vector instructions the fast loops use. SSE2 is part of every x86-64
// processor; AVX2 is taken when the processor and the system support it,
// checked once at start. Every loop that has vector versions keeps its plain
// one beside it, and all of them give the same results.
// Depends on: platform/sys.h.
#pragma once

// True while the AVX2 versions are in use. Read by the loops that have them.
bool SIMD_Avx2();
// Tests and benchmarks: false makes every loop take its SSE2 version; true
// goes back to what the processor offers.
void SIMD_AllowAvx2(bool allow);
