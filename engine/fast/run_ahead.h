// Parts that wait for a line another part writes, rendered at once beside it.
//
// Where the halves of a split share their middle row only, each bottom part reads the row the
// top part above it has written (a fill may have given a pixel another value than its true
// count), so it must wait. Where they share both middle lines (all four parts touch the
// centre), the parts run in order, the top right reading the column the top left wrote and the
// bottom left the one the bottom right wrote. The part written first nearly always leaves the
// true counts on the line, so the part that waits renders at once, beside it: into the image,
// which no one else writes there, but for the line, which it keeps in a line of its own holding
// those counts folded, and with counters of its own. Once both are done the line is compared:
// where the other part left just those values, the waiting part's pixels, its line and its
// counters are exactly what it would have given in its turn, and are kept; otherwise it is put
// back as it was and renders again in its turn, as without this.
#pragma once

#include "engine/fast/fast_job.h"
#include "engine/fast/split_rect.h"

#include <cstdint>

// Renders one part (x1, y1, x2, y2) of a split in the job: the subdivision's own entry.
using PartRenderer = void (*)(const FastJob& job, const int32_t* part);

enum class AheadKind {
    None,
    Rows,   // the halves share their middle row only: the bottom parts render ahead
    Centre, // they share both middle lines: the top right and the bottom left render ahead
};

// Whether the split's waiting parts are worth rendering ahead, and which: the job asks for it,
// its counts come from the kernel, the halves share a middle line, the parts are large enough,
// and those rendered ahead do not reach the line the job itself keeps apart.
AheadKind WorthRunningAhead(const FastJob& job, const SplitParts& split, bool xOdd, bool yOdd);

// Renders the four parts of such a split, giving exactly what rendering them as without this
// gives: top left then bottom left beside top right then bottom right for Rows, all four in
// order for Centre.
void RunPartsAhead(const FastJob& job, const SplitParts& split, AheadKind kind,
                   PartRenderer render);

// Parts rendered ahead so far in this process, and those of them that rendered again because
// the line differed, for shared rows [0] and shared centres [1]: for the tests and benchmarks.
struct AheadTally {
    uint64_t ran[2];
    uint64_t redone[2];
};
AheadTally FastAheadTally();
