// The panel's "Demo": the row comes from the next draw of the palette's generator.
#include "engine/demo_views.h"
#include "engine/render_state.h"
#include "palette/random.h"
#include "panel/demo_pick.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

TEST(ChooseDemoView, RowFromTheNextDrawSetsViewAndLimit) {
    // First draws: seed 1 -> 16838 (row 3), 4 -> 1817 (row 4), 3 -> row 2, 7 -> row 6,
    // 5 -> row 0.
    const struct {
        uint32_t seed;
        int row;
        int32_t maxIter;
    } cases[] = {{1, 3, 256}, {4, 4, 256}, {3, 2, 4096}, {7, 6, 2048}, {5, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        {
            std::lock_guard<std::mutex> lock(renderState.viewLock);
            renderState.imageWidth = 800;
            renderState.imageHeight = 300;
        }
        SeedRandom(c.seed);
        EXPECT_EQ(ChooseDemoView(), c.row);
        const DemoView& d = demoViews[c.row];
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        EXPECT_EQ(renderState.xStart, d.view.xStart);
        EXPECT_EQ(renderState.yStart, d.view.yStart);
        EXPECT_EQ(renderState.xRange, d.view.xRange);
        EXPECT_EQ(renderState.maxIter, c.maxIter);
        // The size stays as it was.
        EXPECT_EQ(renderState.imageWidth, 800);
        EXPECT_EQ(renderState.imageHeight, 300);
    }
}

TEST(ChooseDemoView, FollowsTheSharedSequence) {
    // Two picks in a row use two consecutive draws of the same generator.
    SeedRandom(1);
    const int first = ChooseDemoView();
    const int second = ChooseDemoView();
    EXPECT_EQ(first, 16838 % 7);
    EXPECT_EQ(second, 5758 % 7);
}

} // namespace
