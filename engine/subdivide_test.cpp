#include "engine/subdivide.h"
#include "testing/core/test_job.h"

#include <gtest/gtest.h>

namespace {

using namespace vortexa::testing;

// Every point of these views lies at |p|^2 >= 4 and evaluates to 1, so the only values that
// differ are the ones a case places into the image beforehand.
constexpr double kFarAway = 10.0;

struct Preset {
    int32_t col, row;
    uint8_t value;
};

struct SplitCase {
    const char* name;
    int32_t width, height;
    std::vector<Preset> presets;
    int32_t x1, y1, x2, y2;
    // Counters after each small rectangle, in the order they are rendered, then at the end.
    std::vector<std::array<uint32_t, 3>> reports;
    std::array<uint32_t, 3> final;
};

TEST(RenderRect, SplitGeometryAndCounters) {
    const SplitCase cases[] = {
        // Five columns: pixel by pixel, whatever the height, one report.
        {"five columns", 5, 9, {}, 0, 0, 4, 8, {{45, 0, 0}}, {45, 0, 0}},
        // x2 - x1 = 6: halves 0..3 and 3..6 share column 3 and row 3.
        {"seven by seven",
         7,
         7,
         {{6, 6, 9}},
         0,
         0,
         6,
         6,
         {{16, 2, 0}, {28, 6, 0}, {39, 11, 0}, {48, 18, 0}},
         {48, 18, 0}},
        // x2 - x1 = 5: halves 0..2 and 3..5 meet without overlap (rows alike).
        {"six by six",
         6,
         6,
         {{5, 5, 9}},
         0,
         0,
         5,
         5,
         {{9, 2, 0}, {18, 2, 0}, {26, 3, 0}, {35, 3, 0}},
         {35, 3, 0}},
        // One row: the third and fourth parts repeat the second and first and find every
        // pixel set.
        {"one row, small parts",
         10,
         1,
         {{9, 0, 9}},
         0,
         0,
         9,
         0,
         {{5, 2, 0}, {9, 3, 0}, {9, 8, 0}, {9, 13, 0}},
         {9, 13, 0}},
        // One row whose first part is filled: the fourth part fills it again and its area
        // counts twice.
        {"one row, filled twice",
         12,
         1,
         {{11, 0, 9}},
         0,
         0,
         11,
         0,
         {{7, 8, 6},
          {9, 9, 6},
          {9, 12, 6},
          {9, 15, 6},
          {9, 20, 6},
          {9, 23, 6},
          {9, 26, 6},
          {9, 29, 6}},
         {9, 37, 12}},
        // All samples equal: 4 corners and 8 border samples, then one fill of 49.
        {"uniform seven by seven", 7, 7, {}, 0, 0, 6, 6, {}, {12, 0, 49}},
        // y2 - y1 = 2: the column walks are skipped, the row walks still run.
        {"three rows", 7, 3, {}, 0, 0, 6, 2, {}, {8, 0, 21}},
        // A rectangle inside a larger image touches only its own pixels.
        {"inner rectangle", 20, 12, {}, 3, 2, 9, 8, {}, {12, 0, 49}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestJob job(c.width, c.height, kFarAway, kFarAway, 1.0);
        for (const Preset& p : c.presets) {
            job.at(p.col, p.row) = p.value;
        }
        // A clock that moves 1000 ms per reading: every small rectangle reports.
        ProgressProbe probe(1000, 1000);
        renderState.lastProgressMs = 0;
        RenderRect(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(recordedProgress.size(), c.reports.size());
        for (size_t i = 0; i < c.reports.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(recordedProgress[i].computed, c.reports[i][0]);
            EXPECT_EQ(recordedProgress[i].reused, c.reports[i][1]);
            EXPECT_EQ(recordedProgress[i].filled, c.reports[i][2]);
        }
        EXPECT_EQ(renderState.job.pointsComputed, c.final[0]);
        EXPECT_EQ(renderState.job.pointsReused, c.final[1]);
        EXPECT_EQ(renderState.job.pointsFilled, c.final[2]);
        for (int32_t row = 0; row < c.height; row++) {
            for (int32_t col = 0; col < c.width; col++) {
                const bool inside = col >= c.x1 && col <= c.x2 && row >= c.y1 && row <= c.y2;
                uint8_t want = inside ? 1 : 0;
                for (const Preset& p : c.presets) {
                    if (p.col == col && p.row == row) {
                        want = p.value;
                    }
                }
                ASSERT_EQ(job.at(col, row), want) << col << "," << row;
            }
        }
    }
}

TEST(RenderRect, FirstDifferingCornerStopsTheTests) {
    // (x2, y2) differs: the other two corners and the border are never evaluated, and the
    // four parts then evaluate everything.
    TestJob job(6, 6, kFarAway, kFarAway, 1.0);
    job.at(5, 5) = 9;
    job.at(0, 5) = 9; // would be reused if the tests went on
    ProgressProbe probe(0, 0);
    RenderRect(0, 0, 5, 5);
    EXPECT_EQ(renderState.job.pointsComputed, 34u);
    // (x2, y2) at the test, then (0,0) and both presets inside their parts.
    EXPECT_EQ(renderState.job.pointsReused, 4u);
    EXPECT_EQ(renderState.job.pointsFilled, 0u);
}

TEST(RenderRect, DifferenceOnTheLastBorderSampleSplits) {
    // The first row's last sample (4, 0) differs: every earlier side was walked in full.
    TestJob job(7, 7, kFarAway, kFarAway, 1.0);
    job.at(4, 0) = 3;
    ProgressProbe probe(0, 0);
    RenderRect(0, 0, 6, 6);
    EXPECT_EQ(renderState.job.pointsFilled, 0u);
    EXPECT_EQ(job.at(4, 0), 3);
    // Before the split: 4 corners + 2 + 2 + 2 computed, 2 in the first row (one computed,
    // one reused); the parts evaluate the other 49 - 11 - 1 pixels once each.
    EXPECT_EQ(renderState.job.pointsComputed, 48u);
}

TEST(RenderRect, AbortBeforeTheCallChangesNothing) {
    TestJob job(16, 16, -2.0, -2.0, 4.0);
    job.at(3, 3) = 5;
    const std::vector<uint8_t> before = job.pixels;
    ProgressProbe probe(0, 1000);
    renderState.lastProgressMs = 0;
    renderState.abortRender.store(1);
    RenderRect(0, 0, 15, 15);
    RenderRect(0, 0, 3, 3);
    EXPECT_EQ(job.pixels, before);
    EXPECT_EQ(renderState.job.pointsComputed, 0u);
    EXPECT_EQ(renderState.job.pointsReused, 0u);
    EXPECT_EQ(renderState.job.pointsFilled, 0u);
    EXPECT_TRUE(recordedProgress.empty());
    EXPECT_EQ(renderState.lastProgressMs, 0u);
    renderState.abortRender.store(0);
}

TEST(FillRect, FillsRowsAndCountsTheAreaEveryTime) {
    TestJob job(8, 4, 0.0, 0.0, 1.0);
    FillRect(2, 1, 5, 2, 7);
    FillRect(2, 1, 5, 2, 7);
    FillRect(0, 3, 0, 3, 0);
    EXPECT_EQ(renderState.job.pointsFilled, 17u);
    for (int32_t row = 0; row < 4; row++) {
        for (int32_t col = 0; col < 8; col++) {
            const bool inside = col >= 2 && col <= 5 && row >= 1 && row <= 2;
            EXPECT_EQ(job.at(col, row), inside ? 7 : 0) << col << "," << row;
        }
    }
    EXPECT_EQ(renderState.job.pointsComputed, 0u);
}

} // namespace
