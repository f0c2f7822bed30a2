// Rates of the iteration loop over the view set in renderState (after PrepareRender), one
// thread: the ideal vector loop and the kernel alone, in escape counts per second.
#pragma once

#include <vector>

// The median of the values (0 for none).
double Median(std::vector<double> values);

// The ideal loop over the view's points, 1024 steps each, the median of three.
double IdealRate();

// The same on `threads` threads at once, each over all the points: their iterations together
// per second of wall time, the median of three.
double IdealRateOn(int threads);

// The kernel alone, without subdivision, over the view's points in batches of 64 (the size of
// the engine's groups of small rectangles at 2048).
double KernelRate();
