/*
 * Checks the scalar escape count, its fold into a byte, the reading of the iteration limit and the
 * per-pixel evaluation built on them. The first tests are tables of inputs and expected results
 * that need no job. The EvaluatePoint tests first construct a TestJob, then read results back
 * through its pixels and the counters in the shared renderState.job. Their calls depend on order,
 * since a byte stored by one call decides whether a later one computes or reuses.
 */
#include "engine/evaluate.h"
#include "testing/core/test_job.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace vortexa::testing;

struct EscapeCase {
    double x, y;
    int32_t maxIter;
    int32_t count;
    uint8_t stored;
};

TEST(EscapeCount, CountsAndStoredBytes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is the 1-based index of the first orbit value with |z|^2 not below 4: p = 1 gives
    // 1, then 2, so 2. A NaN fails the comparison at once and gives 1.
    const EscapeCase cases[] = {
        {0.0, 0.0, 256, 257, 2},     {-1.0, 0.0, 256, 257, 2}, {2.0, 0.0, 256, 1, 1},
        {-2.0, 0.0, 256, 1, 1},      {0.0, 2.0, 256, 1, 1},    {1.0, 0.0, 256, 2, 2},
        {0.5, 0.0, 256, 5, 5},       {0.26, 0.0, 256, 30, 30}, {-0.75, 0.1, 256, 33, 33},
        {0.0, 0.0, 1, 2, 2},         {1.9, 0.0, 1, 2, 2},      {0.0, 0.0, 0, 1, 1},
        {0.0, 0.0, 65536, 1, 1},     {0.0, 0.0, 40000, 1, 1},  {0.0, 0.0, -5, 1, 1},
        {0.0, 0.0, 65792, 257, 2},   {0.0, 0.0, 255, 256, 1},  {0.0, 0.0, 509, 510, 255},
        {0.0, 0.0, 510, 511, 0},     {0.0, 0.0, 511, 512, 1},  {0.0, 0.0, 766, 767, 0},
        {0.0, 0.0, 32767, 32768, 1}, {nan, 0.0, 256, 1, 1},    {inf, 0.0, 256, 1, 1},
        {0.0, -inf, 256, 1, 1},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "p=" << c.x << "+" << c.y << "i limit " << c.maxIter);
        const int32_t count = EscapeCount(c.x, c.y, c.maxIter);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(FoldCount(count), c.stored);
    }
}

TEST(IterationLimit, TheLow16BitsAsSigned) {
    const int32_t cases[][2] = {{256, 256},  {32767, 32767}, {32768, -32768}, {40000, -25536},
                                {65535, -1}, {65536, 0},     {65792, 256},    {0, 0},
                                {-1, -1},    {-65536, 0},    {0x7fffffff, -1}};
    // 40000 has bit 15 set, so it reads as 40000 - 65536 = -25536; 65792 is 65536 + 256 and reads
    // as 256.
    for (const auto& c : cases) {
        EXPECT_EQ(IterationLimit(c[0]), c[1]) << c[0];
    }
}

TEST(EscapeCount, EscapeAtTheLimitItself) {
    // p = 0.26 escapes at count 30: with the limit 30 the escape still counts, with 29 the
    // loop stops before the test and gives 29 + 1, with 28 it gives 29.
    EXPECT_EQ(EscapeCount(0.26, 0.0, 30), 30);
    EXPECT_EQ(EscapeCount(0.26, 0.0, 29), 30);
    EXPECT_EQ(EscapeCount(0.26, 0.0, 28), 29);
    EXPECT_EQ(EscapeCount(0.26, 0.0, 32767), 30);
}

TEST(FoldCount, Table) {
    const int32_t counts[][2] = {{1, 1},   {255, 255}, {256, 1}, {257, 2},  {510, 255},
                                 {511, 0}, {512, 1},   {767, 0}, {1023, 0}, {32768, 1}};
    // The fold reaches 0 when count mod 256 is 255: 767 gives 255 + 1 = 256, whose low 8 bits are
    // 0.
    for (const auto& c : counts) {
        EXPECT_EQ(FoldCount(c[0]), c[1]) << c[0];
    }
}

TEST(EvaluatePoint, StoresComputedValueAndReusesSetPixels) {
    // 3 x 1 image over -1, 0, 1 (pitch 1).
    TestJob job(3, 1, -1.0, 0.0, 3.0);
    EXPECT_EQ(EvaluatePoint(1, 0), 2);
    EXPECT_EQ(job.at(1, 0), 2);
    EXPECT_EQ(EvaluatePoint(2, 0), 2); // p = 1: count 2
    EXPECT_EQ(renderState.job.pointsComputed, 2u);
    EXPECT_EQ(renderState.job.pointsReused, 0u);
    // The sum takes raw counts, not stored bytes: p = 0 adds 257 though its byte is 2.
    EXPECT_EQ(renderState.job.escapeCountSum, 257u + 2u);
    // A set pixel is answered from the image, whatever the point would give.
    job.at(0, 0) = 7;
    EXPECT_EQ(EvaluatePoint(0, 0), 7);
    EXPECT_EQ(EvaluatePoint(1, 0), 2);
    EXPECT_EQ(job.at(0, 0), 7);
    EXPECT_EQ(renderState.job.pointsComputed, 2u);
    EXPECT_EQ(renderState.job.pointsReused, 2u);
}

TEST(EvaluatePoint, StoredZeroIsComputedAgain) {
    // With limit 510 the origin never escapes, so its count is 511, which folds to 0, the same
    // byte as an unset pixel.
    TestJob job(1, 1, 0.0, 0.0, 1.0, 510);
    for (uint32_t i = 1; i <= 3; i++) {
        EXPECT_EQ(EvaluatePoint(0, 0), 0);
        EXPECT_EQ(renderState.job.pointsComputed, i);
    }
    EXPECT_EQ(renderState.job.pointsReused, 0u);
    EXPECT_EQ(job.at(0, 0), 0);
}

TEST(EvaluatePoint, AddressesRowsByTheJobWidth) {
    // 4 x 3: pixel (col, row) is byte row * 4 + col; the last row is at the top of the view.
    TestJob job(4, 3, 10.0, 0.0, 4.0);
    EXPECT_EQ(EvaluatePoint(3, 2), 1);
    EXPECT_EQ(job.pixels[2 * 4 + 3], 1);
    // Exactly one non-zero byte shows that nothing was written outside index 11.
    size_t set = 0;
    for (uint8_t b : job.pixels) {
        set += b != 0;
    }
    EXPECT_EQ(set, 1u);
}

} // namespace
