/*
 * Cuts a clear, a first touch of pages and a row copy into numbered pieces for RunSpread. Each
 * piece works out its own range from its number and writes nothing another piece writes, so the
 * pieces need no lock and no order. RunSpread returns when all are done, so the context can live
 * on the caller's stack.
 */
#include "engine/fast/spread_rows.h"

#include "engine/fast/task_spawn.h"

#include <algorithm>
#include <cstring>

namespace {

// Pieces large enough that a task costs little beside its copying, small enough that every
// worker gets some of a 2048-pixel-wide image.
constexpr size_t kClearPiece = size_t{1} << 17; // entries
constexpr int32_t kMirrorPiece = 32;            // rows
constexpr size_t kHugePage = size_t{1} << 21;   // bytes
constexpr size_t kPage = 4096;                  // bytes

// Shared by ClearSpread and TouchSpread; begin and end count 16-bit entries, not bytes.
struct Clear {
    uint16_t* side;
    size_t begin;
    size_t end;
};

struct Mirror {
    uint8_t* image;
    size_t width;
    MirrorPlan plan;
};

} // namespace

void ClearSpread(uint16_t* side, size_t begin, size_t end) {
    if (begin >= end) {
        return;
    }
    Clear clear{side, begin, end};
    HandOver();
    RunSpread(
        [](void* context, int piece) {
            HandOver();
            const Clear& c = *static_cast<Clear*>(context);
            // With begin 100 and end 300000 there are 3 pieces, starting at 100, 131172 and
            // 262244, the last cut short at 300000.
            const size_t from = c.begin + static_cast<size_t>(piece) * kClearPiece;
            const size_t to = std::min(c.end, from + kClearPiece);
            std::memset(c.side + from, 0, (to - from) * sizeof(uint16_t));
            HandOver();
        },
        &clear, static_cast<int>((end - begin + kClearPiece - 1) / kClearPiece));
    HandOver();
}

void TouchSpread(uint16_t* side, size_t begin, size_t end) {
    if (begin >= end) {
        return;
    }
    constexpr size_t kPerHuge = kHugePage / sizeof(uint16_t);
    Clear touch{side, begin, end};
    HandOver();
    // end is exclusive, so the piece count takes the huge page of end - 1: an end right on a
    // boundary adds no empty piece.
    RunSpread(
        [](void* context, int piece) {
            HandOver();
            const Clear& t = *static_cast<Clear*>(context);
            // Pieces follow huge pages counted from side, not from begin: for 1000000 .. 2500000,
            // at 1048576 entries a page, they end at 1048576, 2097152 and 2500000. The max keeps
            // piece 0 from reaching below begin.
            const size_t from =
                std::max(t.begin, (t.begin / kPerHuge + static_cast<size_t>(piece)) * kPerHuge);
            const size_t to = std::min(t.end, (from / kPerHuge + 1) * kPerHuge);
            // Volatile: a store of the 0 already there would otherwise be left out.
            volatile uint16_t* entries = t.side;
            for (size_t at = from; at < to; at += kPage / sizeof(uint16_t)) {
                entries[at] = 0;
            }
            HandOver();
        },
        &touch, static_cast<int>((end - 1) / kPerHuge - begin / kPerHuge + 1));
    HandOver();
}

void MirrorSpread(uint8_t* image, int32_t width, const MirrorPlan& plan) {
    if (plan.count <= 0) {
        return;
    }
    Mirror mirror{image, static_cast<size_t>(width), plan};
    HandOver();
    // The rows copied from lie on one side of the axis row, those copied to on the other.
    RunSpread(
        [](void* context, int piece) {
            HandOver();
            const Mirror& m = *static_cast<Mirror*>(context);
            // Distance 0 is the axis row, its own mirror, and is not copied. A count of 70 gives
            // distances 1 .. 32, 33 .. 64 and 65 .. 70.
            const int32_t first = 1 + piece * kMirrorPiece;
            const int32_t last = std::min(m.plan.count, first + kMirrorPiece - 1);
            for (int32_t d = first; d <= last; d++) {
                const int32_t from = m.plan.towardLast ? m.plan.axisRow - d : m.plan.axisRow + d;
                const int32_t to = m.plan.towardLast ? m.plan.axisRow + d : m.plan.axisRow - d;
                std::memcpy(m.image + static_cast<size_t>(to) * m.width,
                            m.image + static_cast<size_t>(from) * m.width, m.width);
            }
            HandOver();
        },
        &mirror, (plan.count + kMirrorPiece - 1) / kMirrorPiece);
    HandOver();
}
