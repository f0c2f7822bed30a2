// Escape counts of many points at once, on every vector lane the processor has.
#pragma once

#include <cstdint>

// counts[i] = the escape count of px[i] + i*py[i] under the signed 16-bit limit `limit`, exactly
// as EscapeCount gives it (1..limit + 1; 1 for limit <= 0 or |p|^2 not below 4.0). The same
// operations in the same order, no fused multiply-add; an orbit that comes back to exactly the
// same pair of doubles never escapes and gets limit + 1 without iterating further.
void EscapeCounts(const double* px, const double* py, int32_t n, int32_t limit, int32_t* counts);

// The peak of the iteration loop for comparison: every lane of every register runs `iterations`
// steps of the same body over the points, with no exits and no refills. Returns a checksum of
// the lanes' counters so the work cannot be optimised away.
double IdealIterations(const double* px, const double* py, int32_t n, int32_t iterations);

// The name of the instruction set the dispatcher chose (for benchmark output).
const char* EscapeKernelTarget();

// The instruction sets the kernel is compiled for, as Highway's target bits; the dispatcher
// takes the best of them that the processor has. The tests run the kernel on each in turn.
int64_t EscapeKernelTargets();

// The targets this processor (and its system) runs, as Highway's target bits.
int64_t ProcessorKernelTargets();

// Holds the dispatcher to the best of `targets` the processor runs (for the tests); 0 lets it
// take the best of all again. Call it while no kernel runs.
void HoldEscapeKernelTo(int64_t targets);
