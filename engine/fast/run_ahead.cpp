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

// By kind: shared rows, shared centres.
std::atomic<uint64_t> aheadRan[2];
std::atomic<uint64_t> aheadRedone[2];

// One waiting part: its rectangle and the line it shares with the part it waits for (a row
// or a column, count pixels from row, col); once rendered ahead, that line as it left it, its
// counters, and the pixels of its edges as they were before (all else in it was 0 then).
struct Ahead {
    const FastJob* job;
    const int32_t* rect;
    bool column;
    int32_t row;
    int32_t col;
    int32_t count;
    std::vector<uint8_t> expected; // the line's true counts, folded
    std::vector<uint8_t> line;
    std::vector<uint8_t> edges;
    std::unique_ptr<FastCounterSlot[]> slots;
    FastJob ahead;
    bool rendered = false;
};

void SetLine(Ahead& a, const FastJob& job, const int32_t* rect, bool column, int32_t at) {
    a.job = &job;
    a.rect = rect;
    a.column = column;
    a.row = column ? rect[1] : at;
    a.col = column ? at : rect[0];
    a.count = column ? rect[3] - rect[1] + 1 : rect[2] - rect[0] + 1;
}

int32_t LineRow(const Ahead& a, int32_t i) {
    return a.column ? a.row + i : a.row;
}

int32_t LineCol(const Ahead& a, int32_t i) {
    return a.column ? a.col : a.col + i;
}

bool OnLineOf(const Ahead& a, int32_t row, int32_t col) {
    return a.column ? col == a.col : row == a.row;
}

// The folded true counts along the line; false where one folds to 0, which reads as a pixel
// not yet computed: the part would then look it up in the side image the other part writes
// meanwhile.
bool ExpectLine(Ahead& a) {
    const FastJob& job = *a.job;
    std::vector<double> px(a.count);
    std::vector<double> py(a.count);
    std::vector<int32_t> counts(a.count);
    for (int32_t i = 0; i < a.count; i++) {
        px[i] = job.xCoord[LineCol(a, i)];
        py[i] = job.yCoord[LineRow(a, i)];
    }
    EscapeCounts(px.data(), py.data(), a.count, job.limit, counts.data());
    a.expected.resize(a.count);
    for (int32_t i = 0; i < a.count; i++) {
        a.expected[i] = FoldCount(static_cast<uint16_t>(counts[i]));
        if (a.expected[i] == 0) {
            return false;
        }
    }
    return true;
}

// Every pixel on the part's edges but the line's, each once. Only these can have been set
// before the part: they may lie on the border of the rectangle that split.
template <class Visit> void VisitEdges(const Ahead& a, Visit visit) {
    const int32_t x1 = a.rect[0];
    const int32_t y1 = a.rect[1];
    const int32_t x2 = a.rect[2];
    const int32_t y2 = a.rect[3];
    auto edge = [&](int32_t row, int32_t col) {
        if (!OnLineOf(a, row, col)) {
            visit(row, col);
        }
    };
    for (int32_t col = x1; col <= x2; col++) {
        edge(y1, col);
        edge(y2, col);
    }
    for (int32_t row = y1 + 1; row < y2; row++) {
        edge(row, x1);
        edge(row, x2);
    }
}

// The job for the part: the line in a line of its own holding the values expected of it, the
// rest the image itself, which no one else writes there; counters of its own. A line the job
// had already lies outside the part (WorthRunningAhead): the part's own replaces it.
void Prepare(Ahead& a) {
    const FastJob& job = *a.job;
    a.line = a.expected;
    a.edges.clear();
    VisitEdges(a, [&](int32_t row, int32_t col) { a.edges.push_back(*PixelAt(job, row, col)); });
    a.slots = std::make_unique<FastCounterSlot[]>(job.slotCount);
    a.ahead = job;
    a.ahead.line = {a.line.data(), a.row, a.col, a.column ? a.count : 1, a.column ? 1 : a.count};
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
    for (int32_t i = 0; i < a.count; i++) {
        if (*PixelAt(*a.job, LineRow(a, i), LineCol(a, i)) != a.expected[i]) {
            return false;
        }
    }
    return true;
}

// The line and the counters into the job.
void Keep(Ahead& a) {
    const FastJob& job = *a.job;
    for (int32_t i = 0; i < a.count; i++) {
        *PixelAt(job, LineRow(a, i), LineCol(a, i)) = a.line[i];
    }
    Tally tally = SumSlots(a.ahead);
    FlushTally(job, tally);
}

// The part as it was before: 0 off the line but for the edges kept.
void Undo(const Ahead& a) {
    const FastJob& job = *a.job;
    const PixelMap map = MapPixels(job);
    const int32_t x1 = a.rect[0];
    const int32_t x2 = a.rect[2];
    for (int32_t row = a.rect[1]; row <= a.rect[3]; row++) {
        if (!a.column) {
            if (row != a.row) {
                FillRow(map, row, x1, x2, 0);
            }
        } else {
            if (a.col > x1) {
                FillRow(map, row, x1, a.col - 1, 0);
            }
            if (a.col < x2) {
                FillRow(map, row, a.col + 1, x2, 0);
            }
        }
    }
    size_t i = 0;
    VisitEdges(a, [&](int32_t row, int32_t col) { *PixelAt(job, row, col) = a.edges[i++]; });
}

// Keeps each part rendered ahead whose line came out as expected; puts back and renders again,
// now, those whose line came out otherwise, as they would have rendered in their turn.
void Settle(const FastJob& job, PartRenderer render, Ahead* ahead, int count, int kind);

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

// count parts rendered in the job beside as many rendered ahead.
struct Beside {
    const FastJob* job;
    PartRenderer render;
    const int32_t* parts[2];
    Ahead* ahead;
    int count;
    int kind; // for the tally: 0 shared rows, 1 a shared centre
};

void RenderBeside(Beside& b) {
    RunRenderTasks(
        *b.job,
        [](void* context, int which) {
            Beside& b = *static_cast<Beside*>(context);
            if (which < b.count) {
                b.render(*b.job, b.parts[which]);
                return;
            }
            Ahead& a = b.ahead[which - b.count];
            if (!Aborted(*b.job) && ReadyAhead(a)) {
                b.render(a.ahead, a.rect);
                a.rendered = true;
            }
        },
        &b, 2 * b.count);
    if (!Aborted(*b.job)) {
        Settle(*b.job, b.render, b.ahead, b.count, b.kind);
    }
}

void Settle(const FastJob& job, PartRenderer render, Ahead* ahead, int count, int kind) {
    const int32_t* again[2];
    int redo = 0;
    for (int c = 0; c < count; c++) {
        Ahead& a = ahead[c];
        if (a.rendered && LineAsExpected(a)) {
            Keep(a);
            aheadRan[kind].fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (a.rendered) {
            Undo(a);
            aheadRan[kind].fetch_add(1, std::memory_order_relaxed);
            aheadRedone[kind].fetch_add(1, std::memory_order_relaxed);
        }
        again[redo++] = a.rect;
    }
    if (redo == 1) {
        render(job, again[0]);
    } else if (redo == 2) {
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

bool Meets(const int32_t* rect, const KeptLine& line) {
    return rect[0] < line.col + line.cols && line.col <= rect[2] &&
           rect[1] < line.row + line.rows && line.row <= rect[3];
}

} // namespace

AheadKind WorthRunningAhead(const FastJob& job, const SplitParts& split, bool xOdd, bool yOdd) {
    if (job.aheadArea <= 0 || job.pixelCount != nullptr || yOdd || split.h == 0 || split.k == 0 ||
        static_cast<int64_t>(split.h + 1) * (split.k + 1) < job.aheadArea) {
        return AheadKind::None;
    }
    // Top left, top right, bottom right, bottom left. A shared row: the bottom parts render
    // ahead; a shared centre: the top right and the bottom left do.
    const AheadKind kind = xOdd ? AheadKind::Rows : AheadKind::Centre;
    // A part rendered ahead takes a line of its own for the job's: it must not reach that one.
    if (job.line.rows > 0) {
        const auto& p = split.parts;
        const int32_t* first = kind == AheadKind::Rows ? p[3] : p[1];
        for (const int32_t* part : {first, p[kind == AheadKind::Rows ? 2 : 3]}) {
            if (Meets(part, job.line)) {
                return AheadKind::None;
            }
        }
    }
    return kind;
}

void RunPartsAhead(const FastJob& job, const SplitParts& split, AheadKind kind,
                   PartRenderer render) {
    const auto& p = split.parts;
    if (kind == AheadKind::Rows) {
        // Top left beside top right; the bottom parts start on the row they end on.
        Ahead ahead[2];
        SetLine(ahead[0], job, p[3], false, p[3][1]);
        SetLine(ahead[1], job, p[2], false, p[2][1]);
        Beside b{&job, render, {p[0], p[1]}, ahead, 2, 0};
        RenderBeside(b);
        return;
    }
    // Every part touches the centre, in the order top left, top right, bottom right, bottom
    // left: the top right beside the top left, on the column they share; then the bottom left
    // beside the bottom right, on theirs.
    Ahead right[1];
    SetLine(right[0], job, p[1], true, p[1][0]);
    Beside top{&job, render, {p[0], nullptr}, right, 1, 1};
    RenderBeside(top);
    if (Aborted(job)) {
        return;
    }
    Ahead left[1];
    SetLine(left[0], job, p[3], true, p[3][2]);
    Beside bottom{&job, render, {p[2], nullptr}, left, 1, 1};
    RenderBeside(bottom);
}

AheadTally FastAheadTally() {
    AheadTally tally{};
    for (int kind = 0; kind < 2; kind++) {
        tally.ran[kind] = aheadRan[kind].load(std::memory_order_relaxed);
        tally.redone[kind] = aheadRedone[kind].load(std::memory_order_relaxed);
    }
    return tally;
}
