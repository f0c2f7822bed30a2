#include "engine/progress.h"
#include "engine/render_state.h"
#include "testing/core/test_job.h"

#include <gtest/gtest.h>

namespace {

using namespace vortexa::testing;

struct ClockCase {
    uint32_t last;
    uint32_t now;
    bool shown;
};

TEST(ReportProgress, ShowsOnlyAfterMoreThan600Ms) {
    const ClockCase cases[] = {
        {1000, 1000, false},
        {1000, 1600, false},
        {1000, 1601, true},
        {0, 601, true},
        {0, 600, false},
        {0xfffffe00u, 0x58u, false},
        {0xfffffe00u, 0x59u, true},
        {5000, 4999, true}, // a clock behind wraps to a large gap
    };
    TestJob job(640, 640, 0.0, 0.0, 1.0);
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " -> " << c.now);
        ProgressProbe probe(c.now, 0);
        renderState.lastProgressMs = c.last;
        ReportProgress();
        EXPECT_EQ(recordedProgress.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(renderState.lastProgressMs, c.shown ? c.now : c.last);
    }
}

TEST(ReportProgress, StoresTheSecondReading) {
    TestJob job(10, 10, 0.0, 0.0, 1.0);
    ProgressProbe probe(2000, 7);
    renderState.lastProgressMs = 0;
    ReportProgress();
    EXPECT_EQ(renderState.lastProgressMs, 2007u);
}

struct TextCase {
    int32_t width, height;
    uint32_t computed, reused, filled;
    const char* text;
};

TEST(ReportProgress, PercentageText) {
    const TextCase cases[] = {
        {640, 640, 100000, 99999, 50000, "35.52%"},
        {640, 640, 0, 5, 0, "0.00%"},
        {10, 10, 100, 0, 100, "194.00%"},
        {3, 1, 1, 0, 0, "32.33%"},
    };
    for (const TextCase& c : cases) {
        TestJob job(c.width, c.height, 0.0, 0.0, 1.0);
        renderState.job.pointsComputed = c.computed;
        renderState.job.pointsReused = c.reused;
        renderState.job.pointsFilled = c.filled;
        ProgressProbe probe(1000, 0);
        renderState.lastProgressMs = 0;
        ReportProgress();
        ASSERT_EQ(recordedProgress.size(), 1u);
        EXPECT_EQ(recordedProgress[0].text, c.text);
        // The shown counters are published for the panel.
        EXPECT_EQ(renderState.pointsComputed.load(), static_cast<int32_t>(c.computed));
        EXPECT_EQ(renderState.pointsFilled.load(), static_cast<int32_t>(c.filled));
    }
}

} // namespace
