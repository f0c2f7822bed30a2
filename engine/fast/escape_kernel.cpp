// The vector iteration loop, compiled once per instruction set and chosen at run time.
//
// Every lane holds one point. Lanes run in blocks of up to eight steps without looking at
// their neighbours; at the end of a block a lane whose point escaped, reached the limit or came
// back to an earlier orbit value hands in its count and takes the next point, so the lanes stay
// busy however much the counts of neighbouring points differ. Four registers are interleaved to
// hide the latency of the multiply-subtract-add chain.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fast/escape_kernel.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/fast/escape_kernel.h"

#include <bit>
#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace vortexa_fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = decltype(hn::Zero(D()));
using M = decltype(hn::MaskFromVec(hn::Zero(D())));

constexpr int kVecs = 4;
constexpr int kMaxLanes = HWY_MAX_BYTES / sizeof(double);
constexpr int kSlots = kVecs * kMaxLanes;
constexpr int kBlock = 8;

// The per-lane state between blocks. A lane is live while it holds a point; at the start of a
// block every live lane is still iterating (finished lanes were refilled or retired).
struct Lanes {
    alignas(64) double x[kSlots];
    alignas(64) double y[kSlots];
    alignas(64) double cx[kSlots];
    alignas(64) double cy[kSlots];
    alignas(64) double cnt[kSlots];  // orbit values tested and found below 4.0 so far
    alignas(64) double live[kSlots]; // all bits set or clear: a mask kept as a vector
    alignas(64) double sx[kSlots];   // the orbit value saved for the periodicity check
    alignas(64) double sy[kSlots];
    alignas(64) double since[kSlots];    // blocks since the last save
    alignas(64) double interval[kSlots]; // blocks between saves, doubling (Brent)
    int32_t point[kSlots];               // index of the lane's point, -1 when retired
};

// One step of z <- z^2 + p for one register, exactly as the scalar evaluation writes it:
// the squares serve the escape test of z and the next value, x' = (x^2 - y^2) + px,
// y' = y * (x + x) + py. A lane stops counting at its first escape and never restarts.
HWY_INLINE void Step(V& x, V& y, const V cx, const V cy, V& cnt, M& act, const V four,
                     const V one) {
    const V xx = hn::Mul(x, x);
    const V yy = hn::Mul(y, y);
    act = hn::And(act, hn::Lt(hn::Add(xx, yy), four));
    cnt = hn::Add(cnt, hn::IfThenElseZero(act, one));
    const V ny = hn::Add(hn::Mul(y, hn::Add(x, x)), cy);
    x = hn::Add(hn::Sub(xx, yy), cx);
    y = ny;
}

struct Run {
    const double* px;
    const double* py;
    int32_t* counts;
    int32_t n;
    int32_t next;
    int32_t limit;
    int32_t liveCount;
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
    s.since[slot] = 0.0;
    s.interval[slot] = 1.0;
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
    s.since[slot] = 0.0;
    s.interval[slot] = 1.0;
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
    s.since[to] = s.since[from];
    s.interval[to] = s.interval[from];
    s.point[to] = s.point[from];
    Retire(s, from);
}

// Runs k steps on the first NV registers, then settles every lane that finished.
template <int NV> void Block(Lanes& s, Run& r, int k, int lanes) {
    const D d;
    const V four = hn::Set(d, 4.0);
    const V one = hn::Set(d, 1.0);
    V x[NV], y[NV], cx[NV], cy[NV], cnt[NV];
    M act[NV];
    for (int v = 0; v < NV; v++) {
        const int o = v * lanes;
        x[v] = hn::Load(d, s.x + o);
        y[v] = hn::Load(d, s.y + o);
        cx[v] = hn::Load(d, s.cx + o);
        cy[v] = hn::Load(d, s.cy + o);
        cnt[v] = hn::Load(d, s.cnt + o);
        act[v] = hn::MaskFromVec(hn::Load(d, s.live + o));
    }
    if (k == kBlock) {
        for (int i = 0; i < kBlock; i++) {
            for (int v = 0; v < NV; v++) {
                Step(x[v], y[v], cx[v], cy[v], cnt[v], act[v], four, one);
            }
        }
    } else {
        for (int i = 0; i < k; i++) {
            for (int v = 0; v < NV; v++) {
                Step(x[v], y[v], cx[v], cy[v], cnt[v], act[v], four, one);
            }
        }
    }
    const V limit = hn::Set(d, static_cast<double>(r.limit));
    for (int v = 0; v < NV; v++) {
        const int o = v * lanes;
        const M live = hn::MaskFromVec(hn::Load(d, s.live + o));
        const V sx = hn::Load(d, s.sx + o);
        const V sy = hn::Load(d, s.sy + o);
        // Back at exactly an earlier value: the orbit repeats from there and never escapes.
        const M cycle = hn::And(act[v], hn::And(hn::Eq(x[v], sx), hn::Eq(y[v], sy)));
        const M done = hn::And(live, hn::Or(hn::Not(act[v]), hn::Or(hn::Eq(cnt[v], limit), cycle)));
        const V since = hn::Add(hn::Load(d, s.since + o), one);
        const V interval = hn::Load(d, s.interval + o);
        const M save = hn::Ge(since, interval);
        hn::Store(x[v], d, s.x + o);
        hn::Store(y[v], d, s.y + o);
        hn::Store(cnt[v], d, s.cnt + o);
        hn::Store(hn::IfThenElse(save, x[v], sx), d, s.sx + o);
        hn::Store(hn::IfThenElse(save, y[v], sy), d, s.sy + o);
        hn::Store(hn::IfThenZeroElse(save, since), d, s.since + o);
        hn::Store(hn::IfThenElse(save, hn::Add(interval, interval), interval), d, s.interval + o);
        if (hn::AllFalse(d, done)) {
            continue;
        }
        uint8_t doneBits[8] = {};
        uint8_t cycleBits[8] = {};
        hn::StoreMaskBits(d, done, doneBits);
        hn::StoreMaskBits(d, cycle, cycleBits);
        for (int j = 0; j < lanes; j++) {
            if (((doneBits[j / 8] >> (j % 8)) & 1) == 0) {
                continue;
            }
            const int slot = o + j;
            const bool repeats = ((cycleBits[j / 8] >> (j % 8)) & 1) != 0;
            // cnt values passed the test; the count is the first that failed, or limit + 1.
            r.counts[s.point[slot]] = repeats ? r.limit + 1 : static_cast<int32_t>(s.cnt[slot]) + 1;
            if (r.next < r.n) {
                Load(s, r, slot);
            } else {
                Retire(s, slot);
                r.liveCount--;
            }
        }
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
    Run r{px, py, counts, n, 0, limit, 0};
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
        // No live lane may pass the limit inside a block.
        double minLeft = kBlock;
        for (int slot = 0; slot < used * lanes; slot++) {
            if (s.point[slot] >= 0 && limit - s.cnt[slot] < minLeft) {
                minLeft = limit - s.cnt[slot];
            }
        }
        const int k = static_cast<int>(minLeft);
        switch (used) {
        case 1:
            Block<1>(s, r, k, lanes);
            break;
        case 2:
            Block<2>(s, r, k, lanes);
            break;
        case 3:
            Block<3>(s, r, k, lanes);
            break;
        default:
            Block<4>(s, r, k, lanes);
            break;
        }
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
    }
}

double IdealIterationsT(const double* px, const double* py, int32_t n, int32_t iterations) {
    const D d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const V four = hn::Set(d, 4.0);
    const V one = hn::Set(d, 1.0);
    alignas(64) double bx[kSlots];
    alignas(64) double by[kSlots];
    V total = hn::Zero(d);
    for (int32_t base = 0; base < n; base += kVecs * lanes) {
        for (int i = 0; i < kVecs * lanes; i++) {
            bx[i] = base + i < n ? px[base + i] : 0.0;
            by[i] = base + i < n ? py[base + i] : 0.0;
        }
        V x[kVecs], y[kVecs], cx[kVecs], cy[kVecs], cnt[kVecs];
        M act[kVecs];
        for (int v = 0; v < kVecs; v++) {
            cx[v] = x[v] = hn::Load(d, bx + v * lanes);
            cy[v] = y[v] = hn::Load(d, by + v * lanes);
            cnt[v] = hn::Zero(d);
            act[v] = hn::MaskFromVec(hn::Set(d, std::bit_cast<double>(~uint64_t{0})));
        }
        for (int32_t i = 0; i < iterations; i++) {
            for (int v = 0; v < kVecs; v++) {
                Step(x[v], y[v], cx[v], cy[v], cnt[v], act[v], four, one);
            }
        }
        for (int v = 0; v < kVecs; v++) {
            total = hn::Add(total, hn::Add(cnt[v], hn::IfThenElseZero(act[v], x[v])));
        }
    }
    return hn::GetLane(hn::SumOfLanes(d, total));
}

int64_t KernelTargetT() {
    return HWY_TARGET;
}

} // namespace HWY_NAMESPACE
} // namespace vortexa_fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vortexa_fast {
HWY_EXPORT(EscapeCountsT);
HWY_EXPORT(IdealIterationsT);
HWY_EXPORT(KernelTargetT);
} // namespace vortexa_fast

void EscapeCounts(const double* px, const double* py, int32_t n, int32_t limit, int32_t* counts) {
    HWY_DYNAMIC_DISPATCH(vortexa_fast::EscapeCountsT)(px, py, n, limit, counts);
}

double IdealIterations(const double* px, const double* py, int32_t n, int32_t iterations) {
    return HWY_DYNAMIC_DISPATCH(vortexa_fast::IdealIterationsT)(px, py, n, iterations);
}

const char* EscapeKernelTarget() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(vortexa_fast::KernelTargetT)());
}
#endif
