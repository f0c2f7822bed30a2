#include "engine/fast/fast_subdivide.h"

#include "engine/fast/fast_sequence.h"
#include "engine/fast/fast_survey.h"
#include "engine/fast/run_ahead.h"
#include "engine/fast/split_rect.h"
#include "engine/fast/task_order.h"

#include <algorithm>
#include <cstring>

namespace {

// Border samples computed ahead in the first go; each further go doubles up to a bound, so a
// walk that stops early wastes little and a long uniform border keeps every lane busy. Values
// a walk does not use stay in the side image for the parts, whose borders run over them.
constexpr int32_t kFirstChunk = 16;
constexpr int32_t kLastChunk = 256;

void FillPixels(const FastJob& job, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value,
                Tally& tally) {
    // The whole area counts, even pixels already counted as samples or shared lines.
    tally.filled += static_cast<uint64_t>(y2 - y1 + 1) * static_cast<uint64_t>(x2 - x1 + 1);
    const PixelMap map = MapPixels(job);
    for (int32_t row = y1; row <= y2; row++) {
        FillRow(map, row, x1, x2, value);
    }
}

// Small rectangles (at most five columns) in order, every pixel of each row by row; the
// abort flag is looked at before each, as at the entry of each small RenderRect.
void RenderSmallGroup(const FastJob& job, const int32_t (*rects)[4], int count) {
    SequenceScratch& scratch = WorkerScratch();
    scratch.visits.clear();
    size_t bounds[5] = {};
    for (int r = 0; r < count; r++) {
        bounds[r] = scratch.visits.size();
        AppendPixels(scratch.visits, rects[r][0], rects[r][1], rects[r][2], rects[r][3]);
    }
    bounds[count] = scratch.visits.size();
    const int32_t n = static_cast<int32_t>(scratch.visits.size());
    if (scratch.ahead.size() < static_cast<size_t>(n)) {
        scratch.ahead.resize(n);
    }
    ComputeAhead(job, scratch.visits.data(), n, scratch.ahead.data(), scratch);
    // Locals throughout: each write to the image could alias anything read through memory.
    const PixelMap map = MapPixels(job);
    const PixelVisit* visits = scratch.visits.data();
    const uint16_t* ahead = scratch.ahead.data();
    Tally counts;
    for (int r = 0; r < count; r++) {
        if (Aborted(job)) {
            break;
        }
        for (size_t i = bounds[r]; i < bounds[r + 1]; i++) {
            VisitPixel(map, visits[i], ahead[i], counts);
        }
    }
    Tally tally = counts;
    FlushTally(job, tally);
}

// The corners and every second border pixel in the plain order; true when all equal the
// first corner's value (then in ref). Stops at the first sample that differs.
bool BorderIsUniform(const FastJob& job, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint8_t& ref, Tally& tally) {
    SequenceScratch& scratch = WorkerScratch();
    std::vector<PixelVisit>& visits = scratch.visits;
    visits.clear();
    AppendBorder(visits, x1, y1, x2, y2);
    const int32_t n = static_cast<int32_t>(visits.size());
    if (scratch.ahead.size() < static_cast<size_t>(n)) {
        scratch.ahead.resize(n);
    }
    // A pixel function counts one pixel at a time: computing past the first differing sample
    // would only cost counts the walk may never use.
    int32_t chunk = job.pixelCount != nullptr ? 1 : kFirstChunk;
    // Locals in the visits, as in RenderSmallGroup.
    const PixelMap map = MapPixels(job);
    const PixelVisit* walk = visits.data();
    const uint16_t* ahead = scratch.ahead.data();
    Tally counts;
    uint8_t first = 0;
    bool uniform = true;
    for (int32_t i = 0; i < n && uniform; chunk = std::min(chunk * 2, kLastChunk)) {
        const int32_t end = std::min(n, i + chunk);
        ComputeAhead(job, walk + i, end - i, scratch.ahead.data() + i, scratch);
        for (; i < end; i++) {
            const uint8_t value = VisitPixel(map, walk[i], ahead[i], counts);
            if (i == 0) {
                first = value;
            } else if (value != first) {
                uniform = false;
                break;
            }
        }
    }
    ref = first;
    tally.computed += counts.computed;
    tally.reused += counts.reused;
    tally.filled += counts.filled;
    tally.escapes += counts.escapes;
    return uniform;
}

// Whether the border samples of the rectangle, as they stand now or as the side image holds
// them, differ: then the rectangle splits (unless a neighbour's fill changes its border first).
bool BorderLooksMixed(const FastJob& job, const PixelVisit* samples, int32_t n) {
    uint8_t first = 0;
    for (int32_t i = 0; i < n; i++) {
        const size_t offset = static_cast<size_t>(samples[i].row) * job.width + samples[i].col;
        const uint8_t pixel = *PixelAt(job, samples[i].row, samples[i].col);
        const uint8_t value = pixel != 0 ? pixel : FoldCount(SideCount(job, offset));
        if (i == 0) {
            first = value;
        } else if (value != first) {
            return true;
        }
    }
    return false;
}

// The four parts of a split that are at most ten columns wide: each tests its border and then
// either fills or splits into small groups, which visit every pixel, so each sample of its
// border is visited in any case. All four borders are computed in one go, then every pixel of
// the parts whose borders differ, rather than up to eight short runs that would leave most
// vector lanes idle. The parts then find their values in the side image; a part whose border
// a neighbour's fill changes only costs values computed in vain, never a different result.
void ComputeNarrowPartsAhead(const FastJob& job, const int32_t (*parts)[4]) {
    SequenceScratch& scratch = WorkerScratch();
    std::vector<PixelVisit>& visits = scratch.visits;
    visits.clear();
    size_t bounds[5] = {};
    for (int p = 0; p < 4; p++) {
        bounds[p] = visits.size();
        AppendBorder(visits, parts[p][0], parts[p][1], parts[p][2], parts[p][3]);
    }
    bounds[4] = visits.size();
    ComputeIntoSide(job, visits.data(), static_cast<int32_t>(visits.size()), scratch);
    bool mixed[4];
    for (int p = 0; p < 4; p++) {
        mixed[p] = BorderLooksMixed(job, visits.data() + bounds[p],
                                    static_cast<int32_t>(bounds[p + 1] - bounds[p]));
    }
    visits.clear();
    for (int p = 0; p < 4; p++) {
        if (mixed[p]) {
            AppendPixels(visits, parts[p][0], parts[p][1], parts[p][2], parts[p][3]);
        }
    }
    ComputeIntoSide(job, visits.data(), static_cast<int32_t>(visits.size()), scratch);
}

void RenderPart(const FastJob& job, const int32_t* part) {
    FastRenderRect(job, part[0], part[1], part[2], part[3]);
}

} // namespace

void FastRenderRect(const FastJob& job, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (Aborted(job)) {
        return;
    }
    if (x2 - x1 < 5) {
        const int32_t rect[1][4] = {{x1, y1, x2, y2}};
        RenderSmallGroup(job, rect, 1);
        return;
    }
    Tally tally;
    uint8_t ref = 0;
    const bool uniform = BorderIsUniform(job, x1, y1, x2, y2, ref, tally);
    if (uniform) {
        FillPixels(job, x1, y1, x2, y2, ref, tally);
    }
    FlushTally(job, tally);
    if (uniform) {
        return;
    }
    const SplitParts split = SplitRect(x1, y1, x2, y2);
    const int32_t h = split.h;
    const int32_t k = split.k;
    const auto& parts = split.parts;
    // Four small parts below the task size: all their pixels in one go, visited in the plain
    // order; so are narrow parts' borders, where that fills the vector lanes.
    const bool tasks = static_cast<int64_t>(h + 1) * (k + 1) >= job.taskArea;
    if (h < 5 && !tasks) {
        RenderSmallGroup(job, parts, 4);
        return;
    }
    if (h < 10 && !tasks && job.side != nullptr) {
        ComputeNarrowPartsAhead(job, parts);
    }
    auto part = [&job, &parts](int p) {
        FastRenderRect(job, parts[p][0], parts[p][1], parts[p][2], parts[p][3]);
    };
    if (!tasks) {
        for (int p = 0; p < 4; p++) {
            part(p);
        }
        return;
    }
    const bool xOdd = (x2 - x1) % 2 != 0;
    const bool yOdd = (y2 - y1) % 2 != 0;
    if (const AheadKind ahead = WorthRunningAhead(job, split, xOdd, yOdd);
        ahead != AheadKind::None) {
        RunPartsAhead(job, split, ahead, RenderPart);
        return;
    }
    RunPartsInOrder(xOdd, yOdd, part, job.surveys);
}
