// The vector iteration loop, compiled once per instruction set and chosen at run time.
//
// The per-target code is in escape_vectors-inl.h (the vector types and the step),
// escape_lanes-inl.h (the lanes that run it) and ideal_loop-inl.h (the loop the benchmarks
// compare with). Highway compiles this file once per target and each pass includes them, so all
// of it shares this translation unit and the step stays inlined into the loops; this file adds
// the dispatcher.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fast/escape_kernel.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include "engine/fast/escape_kernel.h"
#include "engine/fast/escape_lanes-inl.h"
#include "engine/fast/ideal_loop-inl.h"

#include <atomic>
#include <cstdint>
#include <iterator>

// Each target's code sits in a namespace of its own, all of it private to this file.
HWY_BEFORE_NAMESPACE();
namespace {
namespace HWY_NAMESPACE {

int64_t KernelTargetT() {
    return HWY_TARGET;
}

} // namespace HWY_NAMESPACE
} // namespace
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// The dispatcher is this file's own rather than Highway's: Highway's keeps its choice in its
// shared library, whose load alone (it calibrates a timer) costs a short render several
// milliseconds. The targets and the processor features each needs are Highway's.
namespace {

struct KernelEntry {
    int64_t target;
    decltype(&HWY_STATIC_DISPATCH(EscapeCountsT)) counts;
    decltype(&HWY_STATIC_DISPATCH(IdealIterationsT)) ideal;
    decltype(&HWY_STATIC_DISPATCH(KernelTargetT)) compiledFor;
};

#define VORTEXA_KERNEL_ENTRY(NAME)                                                                 \
    { HWY_##NAME, &N_##NAME::EscapeCountsT, &N_##NAME::IdealIterationsT, &N_##NAME::KernelTargetT }

// Best first; the last entry runs on any processor.
const KernelEntry kEntries[] = {
#if HWY_TARGETS & HWY_AVX3_DL
    VORTEXA_KERNEL_ENTRY(AVX3_DL),
#endif
#if HWY_TARGETS & HWY_AVX3
    VORTEXA_KERNEL_ENTRY(AVX3),
#endif
#if HWY_TARGETS & HWY_AVX2
    VORTEXA_KERNEL_ENTRY(AVX2),
#endif
#if HWY_TARGETS & HWY_SSE4
    VORTEXA_KERNEL_ENTRY(SSE4),
#endif
#if HWY_TARGETS & HWY_SSSE3
    VORTEXA_KERNEL_ENTRY(SSSE3),
#endif
#if HWY_TARGETS & HWY_EMU128
    VORTEXA_KERNEL_ENTRY(EMU128),
#else
    VORTEXA_KERNEL_ENTRY(SCALAR),
#endif
};

#undef VORTEXA_KERNEL_ENTRY

std::atomic<const KernelEntry*> chosen{nullptr};
std::atomic<int64_t> allowed{0};

const KernelEntry* Best(int64_t targets) {
    for (const KernelEntry& entry : kEntries) {
        if ((entry.target & targets) != 0) {
            return &entry;
        }
    }
    return &kEntries[std::size(kEntries) - 1];
}

const KernelEntry& Chosen() {
    const KernelEntry* entry = chosen.load(std::memory_order_acquire);
    if (entry == nullptr) {
        const int64_t mask = allowed.load(std::memory_order_relaxed);
        entry = Best(ProcessorKernelTargets() & (mask != 0 ? mask : ~int64_t{0}));
        chosen.store(entry, std::memory_order_release);
    }
    return *entry;
}

} // namespace

void HoldEscapeKernelTo(int64_t targets) {
    allowed.store(targets, std::memory_order_relaxed);
    chosen.store(nullptr, std::memory_order_release);
}

void EscapeCounts(const double* px, const double* py, int32_t n, int32_t limit, int32_t* counts) {
    Chosen().counts(px, py, n, limit, counts);
}

double IdealIterations(const double* px, const double* py, int32_t n, int32_t iterations) {
    return Chosen().ideal(px, py, n, iterations);
}

const char* EscapeKernelTarget() {
    // The target the chosen code was compiled for, which the tests hold to the one asked for.
    return hwy::TargetName(Chosen().compiledFor());
}

int64_t EscapeKernelTargets() {
    return HWY_TARGETS;
}
#endif
