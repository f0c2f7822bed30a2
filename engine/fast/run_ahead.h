// Parts that wait for a row another part writes, rendered at once beside it.
//
// Where the halves of a split share only their middle row, the parts form two chains: each
// bottom part reads the row the top part above it has written (a fill may have given a pixel
// another value than its true count), so it must wait. The top part nearly always leaves the
// true counts there, so the bottom part renders at once, beside it: into the image below the
// row, which no one else writes, with the row in a line of its own that holds those counts
// folded, and with counters of its own. Once both are done the row is compared: where the top
// part left just those values, the part's pixels, its row and its counters are exactly what it
// would have given after the top part, and are kept; otherwise the part is put back as it was
// and renders again in its turn, as without this.
#pragma once

#include "engine/fast/fast_job.h"
#include "engine/fast/split_rect.h"

#include <cstdint>

// Renders one part (x1, y1, x2, y2) of a split in the job: the subdivision's own entry.
using PartRenderer = void (*)(const FastJob& job, const int32_t* part);

// Whether the split's bottom parts are worth rendering ahead: the job asks for it, its counts
// come from the kernel, the halves share their middle row only, and the parts are large enough.
bool WorthRunningAhead(const FastJob& job, const SplitParts& split, bool xOdd, bool yOdd);

// Renders the four parts of such a split, giving exactly what rendering top left then bottom
// left beside top right then bottom right gives.
void RunPartsAhead(const FastJob& job, const SplitParts& split, PartRenderer render);

// Parts rendered ahead so far in this process, and those of them that rendered again because
// the line differed: for the tests and the benchmarks.
struct AheadTally {
    uint64_t ran;
    uint64_t redone;
};
AheadTally FastAheadTally();
