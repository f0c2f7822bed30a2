// The instruction sets this processor runs, as Highway groups its features per target; the
// kernel's own dispatcher chooses by them (escape_kernel.cpp).
#include "engine/fast/escape_kernel.h"

#include "hwy/targets.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdint>

#if HWY_ARCH_X86
namespace {

// A feature bit straight from cpuid, for the features not every compiler's
// __builtin_cpu_supports knows by name (clang 14: lzcnt, f16c, vaes). reg: 0 eax .. 3 edx.
bool CpuidBit(unsigned leaf, unsigned subleaf, int reg, int bit) {
    unsigned r[4] = {};
    if (__get_cpuid_count(leaf, subleaf, &r[0], &r[1], &r[2], &r[3]) == 0) {
        return false;
    }
    return ((r[reg] >> bit) & 1u) != 0;
}

} // namespace
#endif

int64_t ProcessorKernelTargets() {
    int64_t targets = HWY_SCALAR | HWY_EMU128;
#if HWY_ARCH_X86
    // The processor's features as Highway groups them per target; the compiler's checks also
    // ask the system whether it saves the wider registers.
    const bool ssse3 = __builtin_cpu_supports("sse3") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") &&
                      __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                      __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      CpuidBit(0x80000001u, 0, 2, 5) && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
                      CpuidBit(1, 0, 2, 29);
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw");
    const bool avx3dl = avx3 && __builtin_cpu_supports("avx512vnni") &&
                        __builtin_cpu_supports("vpclmulqdq") &&
                        __builtin_cpu_supports("avx512vbmi2") && CpuidBit(7, 0, 2, 9) &&
                        __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx512bitalg");
    targets |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) |
               (avx3 ? HWY_AVX3 : 0) | (avx3dl ? HWY_AVX3_DL : 0);
#endif
    return targets;
}
