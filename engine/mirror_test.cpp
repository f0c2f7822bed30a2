#include "engine/mirror.h"
#include "testing/core/test_job.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace vortexa::testing;

// Each row starts with its own marker, so after a mirror every row shows where it came from.
uint8_t Marker(int32_t row) {
    return static_cast<uint8_t>(row % 250 + 1);
}

struct AxisCase {
    const char* name;
    int32_t width, height;
    double yStart, xRange;
    bool reset; // take the view ResetView gives for the size
    // Expected source of every row after the mirror: row -> source row.
    int32_t axisRow;    // -1: nothing copied
    int32_t towardLast; // direction of the copies
    int32_t count;
};

TEST(PlanMirror, RowsToRenderAndToCopy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct PlanCase {
        const char* name;
        std::vector<double> yCoord;
        MirrorPlan want;
    } cases[] = {
        {"entirely above", {0.5, 1.5, 2.5}, {0, 2, 0, 0, 0}},
        {"first row on the axis", {0.0, 1.0, 2.0}, {0, 2, 0, 0, 0}},
        {"not a number", {nan, 1.0, 2.0}, {0, 2, 0, 0, 0}},
        {"more rows below", {-3.0, -2.0, -1.0, 0.0, 1.0}, {0, 3, 1, 3, 1}},
        {"more rows above", {-1.0, 0.0, 1.0, 2.0, 3.0}, {1, 4, 1, 1, 0}},
        {"centred", {-2.0, -1.0, 0.0, 1.0, 2.0}, {2, 4, 2, 2, 0}},
        {"two equally near rows", {-1.5, -0.5, 0.5, 1.5}, {1, 3, 1, 1, 0}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t last = static_cast<int32_t>(c.yCoord.size()) - 1;
        const MirrorPlan plan = PlanMirror(c.yCoord.data(), 0, last);
        EXPECT_EQ(plan.first, c.want.first);
        EXPECT_EQ(plan.last, c.want.last);
        EXPECT_EQ(plan.count, c.want.count);
        EXPECT_EQ(plan.axisRow, c.want.axisRow);
        EXPECT_EQ(plan.towardLast, c.want.towardLast);
    }
}

TEST(RenderMirrored, AxisRowDirectionAndCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AxisCase cases[] = {
        {"640x640 default", 640, 640, 0, 0, true, 320, 1, 319},
        {"640x641 reset view", 640, 641, 0, 0, true, 320, 0, 320},
        {"entirely above", 8, 5, 0.5, 8.0, false, -1, 0, 0},
        {"entirely below", 8, 5, -4.5, 8.0, false, -1, 0, 0},
        {"first row on the axis", 8, 5, 0.0, 8.0, false, -1, 0, 0},
        {"last row on the axis", 8, 5, -4.0, 8.0, false, -1, 0, 0},
        {"not a number", 8, 5, nan, 8.0, false, -1, 0, 0},
        // yCoord -0.25, 0.75, ...: m = 0, nothing below it, nothing copied.
        {"axis nearest row 0", 8, 5, -0.25, 8.0, false, -1, 0, 0},
        // yCoord -3.5 .. 0.5: rows 3 and 4 are equally near, the last row is no candidate.
        {"axis between the last two rows", 8, 5, -3.5, 8.0, false, 3, 1, 1},
        // Row 2 is nearest and in the middle: below = above = 2, so the upper side renders.
        {"centred odd height", 8, 5, -2.0, 8.0, false, 2, 0, 2},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        double yStart = c.yStart;
        double xRange = c.xRange;
        double xStart = 0.0;
        if (c.reset) {
            {
                std::lock_guard<std::mutex> lock(renderState.viewLock);
                renderState.imageWidth = c.width;
                renderState.imageHeight = c.height;
            }
            ResetView();
            xStart = renderState.xStart;
            yStart = renderState.yStart;
            xRange = renderState.xRange;
        }
        TestJob job(c.width, c.height, xStart, yStart, xRange);
        for (int32_t row = 0; row < c.height; row++) {
            for (int32_t col = 0; col < c.width; col++) {
                job.at(col, row) = Marker(row);
            }
        }
        // The subdivision stops at once; the copies do not look at the flag.
        renderState.abortRender.store(1);
        RenderMirrored(0, 0, c.width - 1, c.height - 1);
        renderState.abortRender.store(0);
        for (int32_t row = 0; row < c.height; row++) {
            int32_t source = row;
            if (c.axisRow >= 0) {
                const int32_t d = c.towardLast ? row - c.axisRow : c.axisRow - row;
                if (d >= 1 && d <= c.count) {
                    source = c.towardLast ? c.axisRow - d : c.axisRow + d;
                }
            }
            for (int32_t col = 0; col < c.width; col++) {
                ASSERT_EQ(job.at(col, row), Marker(source)) << "row " << row << " col " << col;
            }
        }
        EXPECT_EQ(renderState.job.pointsComputed, 0u);
        EXPECT_EQ(renderState.job.pointsReused, 0u);
    }
}

TEST(RenderMirrored, DefaultViewRendersOneSideAndCopiesTheOther) {
    {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = 0;
    }
    ResetView();
    TestJob job(640, 640, renderState.xStart, renderState.yStart, renderState.xRange);
    ProgressProbe probe(0, 0);
    RenderMirrored(0, 0, 639, 639);
    for (int32_t d = 1; d < 320; d++) {
        for (int32_t col = 0; col < 640; col++) {
            ASSERT_EQ(job.at(col, 320 + d), job.at(col, 320 - d)) << d << "," << col;
        }
    }
    for (int32_t row = 0; row < 640; row++) {
        for (int32_t col = 0; col < 640; col++) {
            ASSERT_NE(job.at(col, row), 0) << col << "," << row;
        }
    }
    // Only the rendered rows 0..320 are counted.
    const uint32_t rendered = 321 * 640;
    EXPECT_LE(renderState.job.pointsComputed, rendered);
    EXPECT_GE(renderState.job.pointsComputed + renderState.job.pointsFilled, rendered);
    EXPECT_LT(renderState.job.pointsComputed + renderState.job.pointsFilled, 2 * rendered);
}

TEST(MirrorRows, CopiesWholeRowsOnly) {
    TestJob job(3, 7, 0.0, 0.0, 1.0);
    for (int32_t row = 0; row < 7; row++) {
        for (int32_t col = 0; col < 3; col++) {
            job.at(col, row) = static_cast<uint8_t>(10 * row + col + 1);
        }
    }
    const std::vector<uint8_t> before = job.pixels;
    MirrorRows(0, 3, 1);
    EXPECT_EQ(job.pixels, before);
    MirrorRows(2, 3, 1); // rows 4, 5 from 2, 1
    for (int32_t col = 0; col < 3; col++) {
        EXPECT_EQ(job.at(col, 4), 10 * 2 + col + 1);
        EXPECT_EQ(job.at(col, 5), 10 * 1 + col + 1);
        EXPECT_EQ(job.at(col, 6), 10 * 6 + col + 1);
        EXPECT_EQ(job.at(col, 0), 10 * 0 + col + 1);
    }
    MirrorRows(3, 3, 0); // rows 2, 1, 0 from 4, 5, 6
    for (int32_t col = 0; col < 3; col++) {
        EXPECT_EQ(job.at(col, 0), 10 * 6 + col + 1);
        EXPECT_EQ(job.at(col, 1), 10 * 1 + col + 1);
        EXPECT_EQ(job.at(col, 2), 10 * 2 + col + 1);
    }
    // The slack behind the image is never touched.
    for (size_t i = 21; i < job.pixels.size(); i++) {
        ASSERT_EQ(job.pixels[i], 0);
    }
}

} // namespace
