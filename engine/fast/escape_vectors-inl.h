// The vector types and the operations on one register that the kernel and the ideal loop share:
// the step, and a register's finished lanes as bits. Per target, as Highway's "-inl.h" headers
// are: escape_kernel.cpp includes it once in each of Highway's passes over that file, and the
// guard flips with every target.
#if defined(ENGINE_FAST_ESCAPE_VECTORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ENGINE_FAST_ESCAPE_VECTORS_INL_H_
#undef ENGINE_FAST_ESCAPE_VECTORS_INL_H_
#else
#define ENGINE_FAST_ESCAPE_VECTORS_INL_H_
#endif

#include "hwy/highway.h"

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = decltype(hn::Zero(D()));
using M = decltype(hn::MaskFromVec(hn::Zero(D())));
using DI = hn::RebindToSigned<D>;

constexpr int kVecs = 4;
constexpr int kMaxLanes = HWY_MAX_BYTES / sizeof(double);
constexpr int kSlots = kVecs * kMaxLanes;

// Adds a register's mask to the slot bits from its first slot on: a byte of the mask never
// straddles two words, as the lanes come in powers of two.
HWY_INLINE void PutMaskBits(uint64_t* words, int first, const M mask) {
    const D d;
    uint8_t bytes[(kMaxLanes + 7) / 8] = {};
    hn::StoreMaskBits(d, mask, bytes);
    const int lanes = static_cast<int>(hn::Lanes(d));
    for (int k = 0; k < (lanes + 7) / 8; k++) {
        const int bit = first + 8 * k;
        words[bit / 64] |= uint64_t{bytes[k]} << (bit % 64);
    }
}

// One step of z <- z^2 + p for one register, exactly as the scalar evaluation writes it:
// the squares serve the escape test of z and the next value, x' = (x^2 - y^2) + px,
// y' = y * (x + x) + py. A lane whose z fails the test gets a NaN as its next y: every later
// test fails too, so it stops counting for good, and the NaN marks it as escaped.
// The count is a 64-bit integer held in the register's bits, from which the test's mask (all
// bits set: -1) is subtracted: one integer operation instead of a mask and a floating-point
// add, which takes work off the adders, the busiest units here.
HWY_INLINE void Step(V& x, V& y, const V cx, const V cy, V& cnt, const V four, const V nan) {
    const V xx = hn::Mul(x, x);
    const V yy = hn::Mul(y, y);
    const M below = hn::Lt(hn::Add(xx, yy), four);
    const DI di;
    cnt = hn::BitCast(D(),
                      hn::Sub(hn::BitCast(di, cnt), hn::BitCast(di, hn::VecFromMask(D(), below))));
    const V ny = hn::Add(hn::Mul(y, hn::Add(x, x)), cy);
    x = hn::Add(hn::Sub(xx, yy), cx);
    y = hn::IfThenElse(below, ny, nan);
}

} // namespace HWY_NAMESPACE
} // namespace
HWY_AFTER_NAMESPACE();

#endif
