#include "engine/render_state.h"
#include "engine/view.h"
#include "testing/core/test_job.h"

#include <gtest/gtest.h>

namespace {

using namespace vortexa::testing;

void SetSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.imageWidth = width;
    renderState.imageHeight = height;
}

struct ResetCase {
    int32_t width, height;
    int32_t wantWidth, wantHeight;
    double wantYStart;
};

TEST(StartupView, CentredOnTheAxisForTheSize) {
    const ViewParams square = StartupView(640, 640);
    EXPECT_EQ(square.xStart, -2.1);
    EXPECT_EQ(square.xRange, 3.1);
    EXPECT_EQ(square.yStart, -1.55);
    // The product first, then the divisions: (-3.1 * 300) / 800 / 2.
    EXPECT_EQ(StartupView(800, 300).yStart, ((-3.1) * 300 / 800) / 2.0);
    EXPECT_EQ(StartupView(1, 16384).yStart, ((-3.1) * 16384 / 1) / 2.0);
}

TEST(ChangeView, WritesOnlyThePartsGiven) {
    ChangeView(
        {.view = ViewParams{1.0, 2.0, 3.0}, .maxIter = 77, .imageWidth = 90, .imageHeight = 60});
    ChangeView({.view = ViewParams{-1.0, -2.0, 0.5}});
    ChangeView({.imageHeight = 45});
    ChangeView({.maxIter = 12});
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    EXPECT_EQ(renderState.xStart, -1.0);
    EXPECT_EQ(renderState.yStart, -2.0);
    EXPECT_EQ(renderState.xRange, 0.5);
    EXPECT_EQ(renderState.maxIter, 12);
    EXPECT_EQ(renderState.imageWidth, 90);
    EXPECT_EQ(renderState.imageHeight, 45);
}

TEST(ResetView, SizeCheckAndCentring) {
    const ResetCase cases[] = {
        {0, 0, 640, 640, -1.55},         {49, 300, 640, 640, -1.55},
        {2001, 10, 640, 640, -1.55},     {50, 50, 50, 50, -1.55},
        {2000, 2000, 2000, 2000, -1.55}, {800, 300, 800, 300, -0.58125},
        {800, 600, 800, 600, -1.1625},   {50, 5000, 50, 5000, -155.0},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        SetSize(c.width, c.height);
        renderState.maxIter = 7;
        ResetView();
        EXPECT_EQ(renderState.imageWidth, c.wantWidth);
        EXPECT_EQ(renderState.imageHeight, c.wantHeight);
        EXPECT_EQ(renderState.xStart, -2.1);
        EXPECT_EQ(renderState.xRange, 3.1);
        EXPECT_EQ(renderState.maxIter, 256);
        // The product first, then the divisions: exactly this double.
        EXPECT_EQ(renderState.yStart, ((-3.1) * c.wantHeight / c.wantWidth) / 2.0);
        EXPECT_DOUBLE_EQ(renderState.yStart, c.wantYStart);
    }
}

TEST(ComputeCoordTables, DefaultViewIsSymmetricAboutTheAxis) {
    SetSize(0, 0);
    ResetView();
    CopyViewForJob();
    ComputeCoordTables();
    const std::vector<double>& x = renderState.xCoord;
    const std::vector<double>& y = renderState.yCoord;
    ASSERT_EQ(x.size(), 640u);
    ASSERT_EQ(y.size(), 640u);
    EXPECT_EQ(x[0], -2.1);
    EXPECT_DOUBLE_EQ(x[639], 0.99515625);
    EXPECT_EQ(x[639], ((639 * 3.1) / 640) + -2.1);
    EXPECT_EQ(y[0], -1.55);
    EXPECT_EQ(y[320], 0.0);
    EXPECT_DOUBLE_EQ(y[639], 1.54515625);
    EXPECT_NEAR(x[1] - x[0], 0.00484375, 1e-15);
    EXPECT_NEAR(y[1] - y[0], 0.00484375, 1e-15);
    EXPECT_EQ(y[319], -y[321]);
}

TEST(ComputeCoordTables, NonSquareImageUsesTheWidthOnBothAxes) {
    SetSize(800, 600);
    ResetView();
    CopyViewForJob();
    ComputeCoordTables();
    ASSERT_EQ(renderState.yCoord.size(), 600u);
    ASSERT_EQ(renderState.xCoord.size(), 800u);
    EXPECT_EQ(renderState.yCoord[0], renderState.yStart);
    EXPECT_EQ(renderState.yCoord[599], ((599 * 3.1) / 800) + renderState.yStart);
    EXPECT_EQ(renderState.xCoord[799], ((799 * 3.1) / 800) + -2.1);
    EXPECT_DOUBLE_EQ(renderState.yCoord[599] - renderState.yCoord[0], 599 * 3.1 / 800);
}

TEST(ComputeCoordTables, TablesFollowTheJobSize) {
    // Tables are sized per job: the largest size works, and a later small job shrinks them.
    TestJob big(16384, 3, -2.0, -1.0, 4.0);
    EXPECT_EQ(renderState.xCoord.size(), 16384u);
    EXPECT_EQ(renderState.xCoord[16383], ((16383 * 4.0) / 16384) + -2.0);
    TestJob small(1, 16384, 0.5, -1.0, 1.0);
    EXPECT_EQ(renderState.xCoord.size(), 1u);
    EXPECT_EQ(renderState.yCoord.size(), 16384u);
    EXPECT_EQ(renderState.xCoord[0], 0.5);
    EXPECT_EQ(renderState.yCoord[16383], 16382.0);
}

} // namespace
