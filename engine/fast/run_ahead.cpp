#include "engine/fast/run_ahead.h"

#include "engine/evaluate.h"
#include "engine/fast/escape_kernel.h"
#include "engine/fast/fast_survey.h"
#include "engine/fast/task_spawn.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<uint64_t> aheadRan{0};
std::atomic<uint64_t> aheadRedone{0};

// One waiting part: its rectangle, whose first row it shares with the part above, and once
// rendered ahead, that row as it left it, its counters and the pixels of its other edges as
// they were before (all else in it was 0 then).
struct Ahead {
    const FastJob* job;
    const int32_t* rect;
    std::vector<uint8_t> expected; // the row's true counts, folded
    std::vector<uint8_t> line;
    std::vector<uint8_t> edges;
    std::unique_ptr<FastCounterSlot[]> slots;
    FastJob ahead;
    bool rendered = false;
};

size_t LineOffset(const Ahead& a) {
    return static_cast<size_t>(a.rect[1]) * a.job->width + a.rect[0];
}

int32_t LineLength(const Ahead& a) {
    return a.rect[2] - a.rect[0] + 1;
}

// The folded true counts along the row; false where one folds to 0, which reads as a pixel
// not yet computed: the part would then look it up in the side image the part above writes
// meanwhile.
bool ExpectLine(Ahead& a) {
    const FastJob& job = *a.job;
    const int32_t n = LineLength(a);
    std::vector<double> px(n);
    std::vector<double> py(n, job.yCoord[a.rect[1]]);
    std::vector<int32_t> counts(n);
    for (int32_t i = 0; i < n; i++) {
        px[i] = job.xCoord[a.rect[0] + i];
    }
    EscapeCounts(px.data(), py.data(), n, job.limit, counts.data());
    a.expected.resize(n);
    for (int32_t i = 0; i < n; i++) {
        a.expected[i] = FoldCount(static_cast<uint16_t>(counts[i]));
        if (a.expected[i] == 0) {
            return false;
        }
    }
    return true;
}

// The pixels of the left, right and bottom edges below the row, in that order. Only these
// can have been set before the part: they may lie on the border of the rectangle that split.
template <class Visit> void VisitEdges(const Ahead& a, Visit visit) {
    const size_t width = static_cast<size_t>(a.job->width);
    const int32_t x1 = a.rect[0];
    const int32_t x2 = a.rect[2];
    for (int32_t row = a.rect[1] + 1; row <= a.rect[3]; row++) {
        visit(static_cast<size_t>(row) * width + x1);
        visit(static_cast<size_t>(row) * width + x2);
    }
    for (int32_t col = x1 + 1; col < x2; col++) {
        visit(static_cast<size_t>(a.rect[3]) * width + col);
    }
}

// The job for the part: the row in a line of its own holding the values expected of it, the
// rest the image itself, which no one else writes there; counters of its own. A line the job
// had already lies above the part, which never reaches it: the part's own replaces it.
void Prepare(Ahead& a) {
    const FastJob& job = *a.job;
    a.line = a.expected;
    a.edges.clear();
    VisitEdges(a, [&](size_t at) { a.edges.push_back(*PixelAt(job, at)); });
    a.slots = std::make_unique<FastCounterSlot[]>(job.slotCount);
    a.ahead = job;
    a.ahead.line = a.line.data();
    a.ahead.lineBegin = LineOffset(a);
    a.ahead.lineLength = static_cast<size_t>(LineLength(a));
    a.ahead.slots = a.slots.get();
}

// Whether the part is set to render ahead; without the memory for it, it waits its turn.
bool ReadyAhead(Ahead& a) {
    try {
        if (!ExpectLine(a)) {
            return false;
        }
        Prepare(a);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool LineAsExpected(const Ahead& a) {
    const uint8_t* line = PixelAt(*a.job, LineOffset(a));
    return std::equal(a.expected.begin(), a.expected.end(), line);
}

// The row and the counters into the job.
void Keep(Ahead& a) {
    const FastJob& job = *a.job;
    std::memcpy(PixelAt(job, LineOffset(a)), a.line.data(), a.line.size());
    Tally tally = SumSlots(a.ahead);
    FlushTally(job, tally);
}

// The part as it was before: 0 below the row but for the edges kept.
void Undo(const Ahead& a) {
    const FastJob& job = *a.job;
    const size_t width = static_cast<size_t>(job.width);
    for (int32_t row = a.rect[1] + 1; row <= a.rect[3]; row++) {
        std::memset(PixelAt(job, static_cast<size_t>(row) * width + a.rect[0]), 0,
                    static_cast<size_t>(LineLength(a)));
    }
    size_t i = 0;
    VisitEdges(a, [&](size_t at) { *PixelAt(job, at) = a.edges[i++]; });
}

struct Split {
    const FastJob* job;
    PartRenderer render;
    const int32_t* first[2];
    Ahead ahead[2];
};

// Runs body(context, 0 .. count - 1) as tasks of the render, of which the survey, if any,
// hears.
void RunRenderTasks(const FastJob& job, TaskBody body, void* context, int count) {
    struct Tasks {
        const FastJob* job;
        TaskBody body;
        void* context;
    } tasks{&job, body, context};
    if (job.surveys != nullptr) {
        RenderTasksWaiting(job.surveys, count);
    }
    HandOver();
    RunTogether(
        [](void* context, int which) {
            HandOver();
            Tasks& t = *static_cast<Tasks*>(context);
            if (t.job->surveys != nullptr) {
                RenderTaskStarted(t.job->surveys);
            }
            t.body(t.context, which);
            HandOver();
        },
        &tasks, count);
    HandOver();
}

} // namespace

bool WorthRunningAhead(const FastJob& job, const SplitParts& split, bool xOdd, bool yOdd) {
    // A bottom part of one row would be the shared row itself.
    return job.aheadArea > 0 && job.pixelCount == nullptr && xOdd && !yOdd && split.k > 0 &&
           static_cast<int64_t>(split.h + 1) * (split.k + 1) >= job.aheadArea;
}

void RunPartsAhead(const FastJob& job, const SplitParts& split, PartRenderer render) {
    // Top left, top right, bottom right, bottom left: the bottom parts start on the row the
    // top ones end on.
    const auto& p = split.parts;
    Split s{&job, render, {p[0], p[1]}, {}};
    s.ahead[0].job = &job;
    s.ahead[0].rect = p[3];
    s.ahead[1].job = &job;
    s.ahead[1].rect = p[2];
    RunRenderTasks(
        job,
        [](void* context, int which) {
            Split& s = *static_cast<Split*>(context);
            if (which < 2) {
                s.render(*s.job, s.first[which]);
                return;
            }
            Ahead& a = s.ahead[which - 2];
            if (!Aborted(*s.job) && ReadyAhead(a)) {
                s.render(a.ahead, a.rect);
                a.rendered = true;
            }
        },
        &s, 4);
    if (Aborted(job)) {
        return;
    }
    // The parts whose line came out otherwise render now, in their turn, as they would have.
    const int32_t* again[2];
    int count = 0;
    for (Ahead& a : s.ahead) {
        if (a.rendered && LineAsExpected(a)) {
            Keep(a);
            aheadRan.fetch_add(1, std::memory_order_relaxed);
        } else {
            if (a.rendered) {
                Undo(a);
                aheadRan.fetch_add(1, std::memory_order_relaxed);
                aheadRedone.fetch_add(1, std::memory_order_relaxed);
            }
            again[count++] = a.rect;
        }
    }
    if (count == 1) {
        render(job, again[0]);
    } else if (count == 2) {
        struct Again {
            const FastJob* job;
            PartRenderer render;
            const int32_t* const* parts;
        } rerun{&job, render, again};
        RunRenderTasks(
            job,
            [](void* context, int which) {
                Again& r = *static_cast<Again*>(context);
                r.render(*r.job, r.parts[which]);
            },
            &rerun, 2);
    }
}

AheadTally FastAheadTally() {
    return {aheadRan.load(std::memory_order_relaxed), aheadRedone.load(std::memory_order_relaxed)};
}
