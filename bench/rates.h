// Rates of the iteration loop over the view set in renderState (after PrepareRender), one
// thread: the ideal vector loop and the kernel alone, in escape counts per second.
#pragma once

// The ideal loop over the view's points, 1024 steps each, best of three.
double IdealRate();

// The kernel alone, without subdivision, over the view's points in batches of 64 (the size of
// the engine's groups of small rectangles at 2048).
double KernelRate();
