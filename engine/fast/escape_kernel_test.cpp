// The vector kernel against the scalar evaluation, point by point, on every instruction set the
// kernel is compiled for and this processor runs: each test's name ends in its target (AVX2,
// SSE4, SSSE3, SCALAR or EMU128), so the paths that other machines take are checked here too.
#include "engine/evaluate.h"
#include "engine/fast/escape_kernel.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

int32_t Limit16(int32_t maxIter) {
    return static_cast<int16_t>(static_cast<uint16_t>(maxIter & 0xffff));
}

void ExpectSameCounts(const std::vector<double>& px, const std::vector<double>& py,
                      int32_t maxIter) {
    std::vector<int32_t> counts(px.size(), -7);
    EscapeCounts(px.data(), py.data(), static_cast<int32_t>(px.size()), Limit16(maxIter),
                 counts.data());
    for (size_t i = 0; i < px.size(); i++) {
        ASSERT_EQ(counts[i], EscapeCount(px[i], py[i], maxIter))
            << "p = " << px[i] << " + " << py[i] << "i, maxIter " << maxIter << ", point " << i
            << " of " << px.size();
    }
}

// The targets the kernel holds that this processor runs, best first.
std::vector<int64_t> KernelTargets() {
    std::vector<int64_t> targets;
    for (int64_t bits = EscapeKernelTargets() & ProcessorKernelTargets(); bits != 0;
         bits &= bits - 1) {
        targets.push_back(bits & -bits);
    }
    return targets;
}

// Each test runs with the dispatcher held to one target.
class EscapeKernel : public ::testing::TestWithParam<int64_t> {
  protected:
    void SetUp() override {
        HoldEscapeKernelTo(GetParam());
        // The dispatcher must take the target under test, not fall back to another one.
        ASSERT_STREQ(EscapeKernelTarget(), hwy::TargetName(GetParam()));
    }
    void TearDown() override { HoldEscapeKernelTo(0); }
};

std::string TargetTestName(const ::testing::TestParamInfo<int64_t>& info) {
    return hwy::TargetName(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, EscapeKernel, ::testing::ValuesIn(KernelTargets()),
                         TargetTestName);

// The dispatcher's own reading of the processor picks the targets Highway's would: a wrong
// reading either leaves speed unused or runs instructions the processor lacks.
TEST(EscapeKernelDispatch, ReadsTheProcessorAsHighwayDoes) {
    const int64_t compiled = EscapeKernelTargets() & ~(HWY_SCALAR | HWY_EMU128);
    EXPECT_EQ(ProcessorKernelTargets() & compiled, hwy::SupportedTargets() & compiled);
    HoldEscapeKernelTo(0);
    const int64_t best = EscapeKernelTargets() & hwy::SupportedTargets();
    EXPECT_STREQ(EscapeKernelTarget(), hwy::TargetName(best & -best));
}

// A build for one processor only (-march=native) would drop the paths that older processors
// take, and the tests above would shrink to the best target without a word.
TEST(EscapeKernelBuild, HoldsThePortableAndTheVectorPaths) {
    EXPECT_NE(EscapeKernelTargets() & (HWY_EMU128 | HWY_SCALAR), 0);
#if HWY_ARCH_X86
    EXPECT_NE(EscapeKernelTargets() & HWY_SSE4, 0);
    EXPECT_NE(EscapeKernelTargets() & HWY_AVX2, 0);
#endif
}

// Points whose orbits matter: fixed points, cycles, the edge of |p|^2 = 4, slow escapes near
// the boundary, values that are not numbers.
TEST_P(EscapeKernel, MatchesScalarOnChosenPoints) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, double>> points = {
        {0.0, 0.0},
        {-1.0, 0.0},
        {2.0, 0.0},
        {-2.0, 0.0},
        {1.0, 0.0},
        {0.5, 0.0},
        {0.26, 0.0},
        {-0.75, 0.1},
        {0.0, 1.0},
        {0.0, -1.0},
        {-0.1, 0.65},
        {0.25, 0.0},
        {-0.75, 0.0},
        {0.2501, 0.0},
        {-1.75, 0.0},
        {-1.25, 0.0},
        {0.0, 2.0},
        {1.9999999, 0.0},
        {nan, 0.0},
        {0.0, nan},
        {inf, 0.0},
        {-inf, -inf},
        {-0.1225611668766536, 0.7448617666197442},
        {0.3, 0.5},
        {-0.5, 0.5},
        {-0.75, 1e-9}};
    std::vector<double> px, py;
    for (const auto& [x, y] : points) {
        px.push_back(x);
        py.push_back(y);
    }
    // Limits around the block lengths too: a limit inside, at and just past a block's end.
    for (int32_t maxIter : {1,  2,   3,   7,   8,   9,    15,    16, 17,    31,    32,    33,
                            63, 255, 256, 510, 511, 4096, 32767, 0,  65536, 40000, 65792, -5}) {
        ExpectSameCounts(px, py, maxIter);
    }
}

// Random points near the set, in batches of every size around the register widths, so lanes
// refill, retire and move at every place of a batch.
TEST_P(EscapeKernel, MatchesScalarOnRandomBatches) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> re(-2.1, 0.7);
    std::uniform_real_distribution<double> im(-1.2, 1.2);
    std::vector<std::vector<double>> xs, ys;
    for (int32_t n = 1; n <= 70; n++) {
        xs.emplace_back(n);
        ys.emplace_back(n);
        for (int32_t i = 0; i < n; i++) {
            xs.back()[i] = re(random);
            ys.back()[i] = im(random);
        }
    }
    for (size_t b = 0; b < xs.size(); b++) {
        for (int32_t maxIter : {1, 5, 64, 300, 2048}) {
            ExpectSameCounts(xs[b], ys[b], maxIter);
        }
    }
}

// Neighbouring pixels of a deep view: counts spread widely, many reach the limit.
TEST_P(EscapeKernel, MatchesScalarOnDeepRows) {
    std::vector<double> px, py;
    for (int i = 0; i < 600; i++) {
        px.push_back(-0.7427231454648439 + i * 0.0003174387890625 / 600);
        py.push_back(0.1637488348945312 + (i % 37) * 0.0003174387890625 / 600);
    }
    ExpectSameCounts(px, py, 2048);
    ExpectSameCounts(px, py, 32767);
}

TEST_P(EscapeKernel, IdealLoopRunsEveryLane) {
    const std::vector<double> px = {0.0, 0.0, 0.0}, py = {0.0, 0.0, 0.0};
    // Three points at the origin never escape: each lane counts every step.
    EXPECT_GE(IdealIterations(px.data(), py.data(), 3, 100), 300.0);
    EXPECT_NE(EscapeKernelTarget(), nullptr);
}

} // namespace
