#include "engine/fast/fast_sequence.h"

#include "engine/evaluate.h"
#include "engine/fast/escape_kernel.h"

#include <tbb/task_arena.h>

SequenceScratch& WorkerScratch() {
    // A worker uses its scratch only between two task boundaries (a border walk or one small
    // group), so a task stolen while it waits never finds the scratch in use.
    thread_local SequenceScratch scratch;
    return scratch;
}

int FastWorkerIndex(const FastJob& job) {
    const int index = tbb::this_task_arena::current_thread_index();
    return index >= 0 && index < job.slotCount - 1 ? index : job.slotCount - 1;
}

void FlushTally(const FastJob& job, Tally& tally) {
    const int index = FastWorkerIndex(job);
    FastCounterSlot& slot = job.slots[index];
    // Read-modify-write, so that threads outside the arena may share the last slot.
    slot.computed.fetch_add(tally.computed, std::memory_order_relaxed);
    slot.reused.fetch_add(tally.reused, std::memory_order_relaxed);
    slot.filled.fetch_add(tally.filled, std::memory_order_relaxed);
    slot.escapes.fetch_add(tally.escapes, std::memory_order_relaxed);
    tally = Tally{};
}

Tally SumSlots(const FastJob& job) {
    Tally totals;
    for (int32_t i = 0; i < job.slotCount; i++) {
        totals.computed += job.slots[i].computed.load(std::memory_order_relaxed);
        totals.reused += job.slots[i].reused.load(std::memory_order_relaxed);
        totals.filled += job.slots[i].filled.load(std::memory_order_relaxed);
        totals.escapes += job.slots[i].escapes.load(std::memory_order_relaxed);
    }
    return totals;
}

namespace {

void SizeScratch(SequenceScratch& scratch, int32_t n) {
    if (scratch.pending.size() < static_cast<size_t>(n)) {
        scratch.pending.resize(n);
        scratch.px.resize(n);
        scratch.py.resize(n);
        scratch.counts.resize(n);
    }
}

// counts[j] = the escape count of pending pixel j, at (px[j], py[j]) and, for the deep views'
// own counter, at the column and row that pixelAt(j) gives.
template <class PixelAt>
void CountPending(const FastJob& job, int32_t m, SequenceScratch& scratch, PixelAt pixelAt) {
    if (job.pixelCount != nullptr) {
        for (int32_t j = 0; j < m; j++) {
            const PixelVisit v = pixelAt(j);
            scratch.counts[j] = job.pixelCount(job.pixelContext, v.col, v.row);
        }
    } else {
        EscapeCounts(scratch.px.data(), scratch.py.data(), m, job.limit, scratch.counts.data());
    }
}

} // namespace

void ComputeAhead(const FastJob& job, const PixelVisit* visits, int32_t n, uint16_t* ahead,
                  SequenceScratch& scratch) {
    SizeScratch(scratch, n);
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const PixelVisit v = visits[i];
        const size_t offset = static_cast<size_t>(v.row) * job.width + v.col;
        if (*PixelAt(job, v.row, v.col) != 0) {
            continue;
        }
        if (job.side != nullptr) {
            // Only this thread's own ComputeIntoSide leaves a pending mark in the render's
            // pixels, and it has put the count there since.
            const uint16_t waiting = SideCount(job, offset);
            if (waiting != 0) {
                ahead[i] = waiting;
                continue;
            }
        }
        scratch.pending[m] = i;
        scratch.px[m] = job.xCoord[v.col];
        scratch.py[m] = job.yCoord[v.row];
        m++;
    }
    CountPending(job, m, scratch, [&](int32_t j) { return visits[scratch.pending[j]]; });
    for (int32_t j = 0; j < m; j++) {
        const int32_t i = scratch.pending[j];
        const uint16_t count = static_cast<uint16_t>(scratch.counts[j]);
        ahead[i] = count;
        if (job.side != nullptr) {
            SetSideCount(job, static_cast<size_t>(visits[i].row) * job.width + visits[i].col,
                         count);
        }
    }
}

void ComputeIntoSide(const FastJob& job, const PixelVisit* visits, int32_t n,
                     SequenceScratch& scratch) {
    // A pixel listed twice (a corner two parts share) is computed once: its entry is marked
    // pending until the count arrives.
    SizeScratch(scratch, n);
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const PixelVisit v = visits[i];
        const size_t offset = static_cast<size_t>(v.row) * job.width + v.col;
        if (*PixelAt(job, v.row, v.col) != 0 || SideCount(job, offset) != 0) {
            continue;
        }
        SetSideCount(job, offset, kSidePending);
        scratch.pending[m] = static_cast<int32_t>(offset);
        scratch.px[m] = job.xCoord[v.col];
        scratch.py[m] = job.yCoord[v.row];
        m++;
    }
    CountPending(job, m, scratch, [&](int32_t j) {
        return PixelVisit{scratch.pending[j] % job.width, scratch.pending[j] / job.width};
    });
    for (int32_t j = 0; j < m; j++) {
        SetSideCount(job, static_cast<size_t>(scratch.pending[j]),
                     static_cast<uint16_t>(scratch.counts[j]));
    }
}

void TrueCounts(const FastJob& job, const PixelVisit* visits, int32_t n, uint16_t* counts,
                SequenceScratch& scratch) {
    SizeScratch(scratch, n);
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const PixelVisit v = visits[i];
        const uint16_t known = SideCount(job, static_cast<size_t>(v.row) * job.width + v.col);
        if (known != 0 && known != kSidePending) {
            counts[i] = known;
            continue;
        }
        scratch.pending[m] = i;
        scratch.px[m] = job.xCoord[v.col];
        scratch.py[m] = job.yCoord[v.row];
        m++;
    }
    CountPending(job, m, scratch, [&](int32_t j) { return visits[scratch.pending[j]]; });
    for (int32_t j = 0; j < m; j++) {
        const int32_t i = scratch.pending[j];
        const uint16_t count = static_cast<uint16_t>(scratch.counts[j]);
        counts[i] = count;
        SetSideCount(job, static_cast<size_t>(visits[i].row) * job.width + visits[i].col, count);
    }
}

void AppendPixels(std::vector<PixelVisit>& visits, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x2 < x1 || y2 < y1) {
        return;
    }
    // Grown once and written in place: a push per pixel checks the room every time.
    const size_t at = visits.size();
    visits.resize(at + static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1));
    PixelVisit* out = visits.data() + at;
    for (int32_t row = y1; row <= y2; row++) {
        for (int32_t col = x1; col <= x2; col++) {
            *out++ = {col, row};
        }
    }
}

void AppendBorder(std::vector<PixelVisit>& visits, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    visits.push_back({x1, y1});
    visits.push_back({x2, y2});
    visits.push_back({x1, y2});
    visits.push_back({x2, y1});
    for (int32_t row = y1 + 2; row < y2; row += 2) {
        visits.push_back({x2, row});
    }
    for (int32_t col = x1 + 2; col < x2; col += 2) {
        visits.push_back({col, y2});
    }
    for (int32_t row = y1 + 2; row < y2; row += 2) {
        visits.push_back({x1, row});
    }
    for (int32_t col = x1 + 2; col < x2; col += 2) {
        visits.push_back({col, y1});
    }
}
