// The peak of the iteration loop for one target: the kernel's step on every lane of four
// registers, with no exits and no refills (IdealIterations, escape_kernel.h). Per-target code of
// escape_kernel.cpp, included there once per target pass.
#if defined(ENGINE_FAST_IDEAL_LOOP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ENGINE_FAST_IDEAL_LOOP_INL_H_
#undef ENGINE_FAST_IDEAL_LOOP_INL_H_
#else
#define ENGINE_FAST_IDEAL_LOOP_INL_H_
#endif

#include "hwy/highway.h"

#include "engine/fast/escape_vectors-inl.h"

#include <cstdint>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {

double IdealIterationsT(const double* px, const double* py, int32_t n, int32_t iterations) {
    const D d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const V four = hn::Set(d, 4.0);
    const V nan = hn::Set(d, std::numeric_limits<double>::quiet_NaN());
    const DI di;
    alignas(64) double bx[kSlots];
    alignas(64) double by[kSlots];
    auto total = hn::Zero(di);
    for (int32_t base = 0; base < n; base += kVecs * lanes) {
        for (int i = 0; i < kVecs * lanes; i++) {
            bx[i] = base + i < n ? px[base + i] : 0.0;
            by[i] = base + i < n ? py[base + i] : 0.0;
        }
        V x[kVecs], y[kVecs], cx[kVecs], cy[kVecs], cnt[kVecs];
        for (int v = 0; v < kVecs; v++) {
            cx[v] = x[v] = hn::Load(d, bx + v * lanes);
            cy[v] = y[v] = hn::Load(d, by + v * lanes);
            cnt[v] = hn::Zero(d);
        }
        for (int32_t i = 0; i < iterations; i++) {
            for (int v = 0; v < kVecs; v++) {
                Step(x[v], y[v], cx[v], cy[v], cnt[v], four, nan);
            }
        }
        for (int v = 0; v < kVecs; v++) {
            total = hn::Add(total, hn::BitCast(di, cnt[v]));
        }
    }
    return static_cast<double>(hn::GetLane(hn::SumOfLanes(di, total)));
}

} // namespace HWY_NAMESPACE
} // namespace
HWY_AFTER_NAMESPACE();

#endif
