// The kernel proper for one target.
//
// Every lane holds one point. Lanes run in blocks of up to 16 or 32 steps without looking at
// their neighbours; once two lanes have finished (their point escaped, reached the limit or,
// under high limits, came back to an earlier orbit value) they hand in their counts and take
// the next points, so the lanes stay busy however much the counts of neighbouring points
// differ. Four registers are interleaved to hide the latency of the multiply-subtract-add
// chain.
//
// Per-target code of escape_kernel.cpp, included there in each of Highway's passes (the
// guard flips with every target): it stays in that file's translation unit, private to it.
#if defined(ENGINE_FAST_ESCAPE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ENGINE_FAST_ESCAPE_LANES_INL_H_
#undef ENGINE_FAST_ESCAPE_LANES_INL_H_
#else
#define ENGINE_FAST_ESCAPE_LANES_INL_H_
#endif

#include "hwy/highway.h"

#include "engine/fast/escape_vectors-inl.h"

#include <bit>
#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {

constexpr int kWords = (kSlots + 63) / 64;
// Steps between looks at the lanes, and finished lanes that make a refill worth its cost while
// points are left: chosen by measurement against the ideal loop. Long blocks pay under high
// limits (16 steps gave about a tenth less there); under low limits most orbits are short, and
// a lane that finished early in a long block waits idle for its end.
constexpr int kShortBlock = 16;
constexpr int kLongBlock = 32;
constexpr int32_t kLongBlocksAbove = 256;
constexpr int kRefillAt = 2;

// The per-lane state while the registers are being refilled. A lane is live while it holds a
// point; at the start of a run of blocks every live lane is still iterating.
struct Lanes {
    alignas(64) double x[kSlots];
    alignas(64) double y[kSlots];
    alignas(64) double cx[kSlots];
    alignas(64) double cy[kSlots];
    alignas(64) double cnt[kSlots];  // orbit values found below 4.0 so far, as int64 bits
    alignas(64) double live[kSlots]; // all bits set or clear: a mask kept as a vector
    alignas(64) double sx[kSlots];   // the orbit value saved for the periodicity check
    alignas(64) double sy[kSlots];
    alignas(64) double span[kSlots]; // blocks between saves, doubling (Brent)
    alignas(64) double next[kSlots]; // the block at which the next save happens
    int32_t point[kSlots];           // index of the lane's point, -1 when retired
    // One bit per slot: the lanes that finished, and those that finished on a repeated orbit
    // value. Settled by their bits, so that the lanes still running cost nothing there (a
    // test per slot mispredicted at about every finished lane).
    uint64_t done[kWords];
    uint64_t cycle[kWords];
};

struct Run {
    const double* px;
    const double* py;
    int32_t* counts;
    int32_t n;
    int32_t next;
    int32_t limit;
    int32_t liveCount;
    int32_t minLeft; // steps every live lane may still take before its limit
    double block;    // blocks run so far
};

void Load(Lanes& s, Run& r, int slot) {
    const int32_t p = r.next++;
    s.x[slot] = r.px[p];
    s.y[slot] = r.py[p];
    s.cx[slot] = r.px[p];
    s.cy[slot] = r.py[p];
    s.cnt[slot] = 0.0;
    s.live[slot] = std::bit_cast<double>(~uint64_t{0});
    s.sx[slot] = std::numeric_limits<double>::quiet_NaN();
    s.sy[slot] = std::numeric_limits<double>::quiet_NaN();
    s.span[slot] = 1.0;
    s.next[slot] = r.block + 1.0;
    s.point[slot] = p;
}

void Retire(Lanes& s, int slot) {
    s.x[slot] = 0.0;
    s.y[slot] = 0.0;
    s.cx[slot] = 0.0;
    s.cy[slot] = 0.0;
    s.cnt[slot] = 0.0;
    s.live[slot] = 0.0;
    s.sx[slot] = std::numeric_limits<double>::quiet_NaN();
    s.sy[slot] = std::numeric_limits<double>::quiet_NaN();
    s.span[slot] = 1.0;
    s.next[slot] = -1.0;
    s.point[slot] = -1;
}

void Move(Lanes& s, int to, int from) {
    s.x[to] = s.x[from];
    s.y[to] = s.y[from];
    s.cx[to] = s.cx[from];
    s.cy[to] = s.cy[from];
    s.cnt[to] = s.cnt[from];
    s.live[to] = s.live[from];
    s.sx[to] = s.sx[from];
    s.sy[to] = s.sy[from];
    s.span[to] = s.span[from];
    s.next[to] = s.next[from];
    s.point[to] = s.point[from];
    Retire(s, from);
}

// Runs blocks on the first NV registers, kept in registers, until enough lanes have finished
// (their point escaped, reached the limit or, with kCycles, came back to exactly a saved orbit
// value) to be worth refilling. A finished lane waits with its count frozen: an escaped lane's
// NaN stops its counting, a lane at the limit ends the run at once, and a repeat is remembered.
template <int NV, int kBlock, bool kCycles>
void RunBlocks(Lanes& s, Run& r, int lanes, int wanted) {
    const D d;
    const V four = hn::Set(d, 4.0);
    const V nan = hn::Set(d, std::numeric_limits<double>::quiet_NaN());
    const DI di;
    // Counts at the limit or above: above one less, as the integer compare is strict.
    const auto belowLimit = hn::Set(di, static_cast<int64_t>(r.limit) - 1);
    V x[NV], y[NV], cx[NV], cy[NV], cnt[NV], sx[NV], sy[NV], span[NV], next[NV];
    M live[NV], done[NV], cycle[NV];
    for (int v = 0; v < NV; v++) {
        const int o = v * lanes;
        x[v] = hn::Load(d, s.x + o);
        y[v] = hn::Load(d, s.y + o);
        cx[v] = hn::Load(d, s.cx + o);
        cy[v] = hn::Load(d, s.cy + o);
        cnt[v] = hn::Load(d, s.cnt + o);
        live[v] = hn::MaskFromVec(hn::Load(d, s.live + o));
        sx[v] = hn::Load(d, s.sx + o);
        sy[v] = hn::Load(d, s.sy + o);
        span[v] = hn::Load(d, s.span + o);
        next[v] = hn::Load(d, s.next + o);
        done[v] = hn::MaskFromVec(hn::Zero(d));
        cycle[v] = done[v];
    }
    for (;;) {
        if (r.minLeft >= kBlock) {
            for (int i = 0; i < kBlock; i++) {
                for (int v = 0; v < NV; v++) {
                    Step(x[v], y[v], cx[v], cy[v], cnt[v], four, nan);
                }
            }
            r.minLeft -= kBlock;
        } else {
            for (int i = 0; i < r.minLeft; i++) {
                for (int v = 0; v < NV; v++) {
                    Step(x[v], y[v], cx[v], cy[v], cnt[v], four, nan);
                }
            }
            r.minLeft = 0;
        }
        r.block += 1.0;
        const V now = hn::Set(d, r.block);
        size_t finished = 0;
        for (int v = 0; v < NV; v++) {
            // Back at exactly a saved value: the orbit repeats from there and never escapes.
            // A NaN never compares equal, so an escaped lane never counts as a cycle.
            // A retired lane (0 forever, its saved value a NaN) never escapes or repeats.
            if constexpr (kCycles) {
                const M repeats = hn::And(hn::Eq(x[v], sx[v]), hn::Eq(y[v], sy[v]));
                cycle[v] = hn::Or(cycle[v], repeats);
                done[v] = hn::Or(done[v], hn::Or(hn::IsNaN(y[v]), repeats));
            } else {
                done[v] = hn::Or(done[v], hn::IsNaN(y[v]));
            }
            if (r.minLeft == 0) {
                // Only now can a lane stand at its limit (a retired one counts on: not it).
                const M atLimit = hn::RebindMask(d, hn::Gt(hn::BitCast(di, cnt[v]), belowLimit));
                done[v] = hn::Or(done[v], hn::And(live[v], atLimit));
            }
            if constexpr (kCycles) {
                const M save = hn::Eq(next[v], now);
                sx[v] = hn::IfThenElse(save, x[v], sx[v]);
                sy[v] = hn::IfThenElse(save, y[v], sy[v]);
                span[v] = hn::IfThenElse(save, hn::Add(span[v], span[v]), span[v]);
                next[v] = hn::IfThenElse(save, hn::Add(next[v], span[v]), next[v]);
            }
            finished += hn::CountTrue(d, done[v]);
        }
        // A lane at its limit must not step on: the run ends there.
        if (finished >= static_cast<size_t>(wanted) || (r.minLeft == 0 && finished > 0)) {
            break;
        }
    }
    for (int w = 0; w < kWords; w++) {
        s.done[w] = 0;
        s.cycle[w] = 0;
    }
    for (int v = 0; v < NV; v++) {
        const int o = v * lanes;
        hn::Store(x[v], d, s.x + o);
        hn::Store(y[v], d, s.y + o);
        hn::Store(cnt[v], d, s.cnt + o);
        hn::Store(sx[v], d, s.sx + o);
        hn::Store(sy[v], d, s.sy + o);
        hn::Store(span[v], d, s.span + o);
        hn::Store(next[v], d, s.next + o);
        PutMaskBits(s.done, o, done[v]);
        PutMaskBits(s.cycle, o, cycle[v]);
    }
}

// Hands in the counts of the finished lanes and gives them the next points.
void Settle(Lanes& s, Run& r, int slots) {
    for (int w = 0; w < (slots + 63) / 64; w++) {
        for (uint64_t bits = s.done[w]; bits != 0; bits &= bits - 1) {
            const int slot = w * 64 + std::countr_zero(bits);
            // cnt orbit values passed the test: the count is the first that failed, or
            // limit + 1 once the limit was reached (a lane may have waited a few steps beyond
            // it) or the orbit repeated.
            const bool repeats = ((s.cycle[w] >> (slot % 64)) & 1) != 0;
            const auto passed = static_cast<int32_t>(std::bit_cast<int64_t>(s.cnt[slot]));
            r.counts[s.point[slot]] = repeats || passed >= r.limit ? r.limit + 1 : passed + 1;
            if (r.next < r.n) {
                Load(s, r, slot);
            } else {
                Retire(s, slot);
                r.liveCount--;
            }
        }
    }
}

template <int kBlock, bool kCycles> void RunOn(Lanes& s, Run& r, int used, int lanes, int wanted) {
    switch (used) {
    case 1:
        RunBlocks<1, kBlock, kCycles>(s, r, lanes, wanted);
        break;
    case 2:
        RunBlocks<2, kBlock, kCycles>(s, r, lanes, wanted);
        break;
    case 3:
        RunBlocks<3, kBlock, kCycles>(s, r, lanes, wanted);
        break;
    default:
        RunBlocks<4, kBlock, kCycles>(s, r, lanes, wanted);
        break;
    }
}

void EscapeCountsT(const double* px, const double* py, int32_t n, int32_t limit, int32_t* counts) {
    if (n <= 0) {
        return;
    }
    if (limit <= 0) {
        for (int32_t i = 0; i < n; i++) {
            counts[i] = 1;
        }
        return;
    }
    const D d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const int slots = kVecs * lanes;
    Lanes s;
    Run r{px, py, counts, n, 0, limit, 0, limit, 0.0};
    for (int slot = 0; slot < slots; slot++) {
        if (r.next < n) {
            Load(s, r, slot);
            r.liveCount++;
        } else {
            Retire(s, slot);
        }
    }
    int used = (r.liveCount + lanes - 1) / lanes;
    while (r.liveCount > 0) {
        // With points left, refill once a few lanes wait; without, once the rest fits in
        // fewer registers.
        const int wanted = r.next < n ? kRefillAt : r.liveCount - (used - 1) * lanes;
        // Under low limits the lanes skip the check for repeated orbit values: an orbit that
        // never escapes costs at most the limit there, and the check's saves and compares at
        // every block cost more than its early ends save (the views of limit 256 took 7% less
        // time on one thread without it). Such a lane ends at the limit with the same count.
        if (limit > kLongBlocksAbove) {
            RunOn<kLongBlock, true>(s, r, used, lanes, wanted);
        } else {
            RunOn<kShortBlock, false>(s, r, used, lanes, wanted);
        }
        Settle(s, r, used * lanes);
        // Out of points: pack the remaining lanes into as few registers as they need.
        if (r.next >= n) {
            const int need = (r.liveCount + lanes - 1) / lanes;
            if (need < used) {
                int to = 0;
                for (int from = need * lanes; from < used * lanes; from++) {
                    if (s.point[from] < 0) {
                        continue;
                    }
                    while (s.point[to] >= 0) {
                        to++;
                    }
                    Move(s, to, from);
                }
                used = need;
            }
        }
        // No live lane may pass its limit inside a block.
        int32_t minLeft = limit;
        for (int slot = 0; slot < used * lanes; slot++) {
            const auto passed = static_cast<int32_t>(std::bit_cast<int64_t>(s.cnt[slot]));
            const int32_t left = s.point[slot] >= 0 ? limit - passed : limit;
            minLeft = left < minLeft ? left : minLeft;
        }
        r.minLeft = minLeft;
    }
}

} // namespace HWY_NAMESPACE
} // namespace
HWY_AFTER_NAMESPACE();

#endif
