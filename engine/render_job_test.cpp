#include "engine/clock.h"
#include "engine/diagnostics.h"
#include "engine/evaluate.h"
#include "engine/render_job.h"
#include "engine/subdivide.h"
#include "engine/view.h"
#include "testing/core/diag_log.h"
#include "testing/core/test_job.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vortexa::testing;

// What the swap hooks saw: the image about to go at each release, the new one and its size at
// each attach.
struct SwapCall {
    bool attach;
    uint8_t* image;
    int32_t width;
    int32_t height;
};
std::vector<SwapCall> swapCalls;
void RecordRelease() {
    swapCalls.push_back({false, renderState.imageBuffer, 0, 0});
}
void RecordAttach() {
    swapCalls.push_back(
        {true, renderState.imageBuffer, renderState.bufferWidth, renderState.bufferHeight});
}

// The diagnostics and the swap hooks recorded, the view set per test.
class RenderJobTest : public testing::Test {
  protected:
    void SetUp() override {
        savedSink = SetDiagSink(DiagLog::Sink);
        DiagLog::Instance().Clear();
        swapCalls.clear();
        SetImageSwapHooks({RecordRelease, RecordAttach});
    }
    void TearDown() override {
        SetImageSwapHooks({nullptr, nullptr});
        FreeImageBuffer(renderState.imageBuffer);
        renderState.imageBuffer = nullptr;
        SetDiagSink(savedSink);
    }
    static void SetView(int32_t width, int32_t height, double xStart, double yStart, double xRange,
                        int32_t maxIter) {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = width;
        renderState.imageHeight = height;
        renderState.xStart = xStart;
        renderState.yStart = yStart;
        renderState.xRange = xRange;
        renderState.maxIter = maxIter;
    }
    static void SetDefaultView(int32_t width, int32_t height) {
        // The reset's view for this size, without its width check.
        const ViewParams view = StartupView(width, height);
        SetView(width, height, view.xStart, view.yStart, view.xRange, STARTUP_MAX_ITER);
    }
    static size_t SetPixels() {
        size_t n = 0;
        const size_t area = static_cast<size_t>(renderState.bufferWidth) * renderState.bufferHeight;
        for (size_t i = 0; i < area; i++) {
            n += renderState.imageBuffer[i] != 0;
        }
        return n;
    }
    DiagSink savedSink = nullptr;
};

TEST_F(RenderJobTest, FirstJobAllocatesAClearedImageBetweenTheHooks) {
    ASSERT_EQ(renderState.imageBuffer, nullptr);
    SetDefaultView(640, 640);
    ASSERT_TRUE(PrepareRender());
    // Nothing to say: the video buffer and its line belong to whoever installs the hooks.
    EXPECT_TRUE(DiagLog::Instance().Texts().empty());
    ASSERT_EQ(swapCalls.size(), 2u);
    EXPECT_FALSE(swapCalls[0].attach);
    EXPECT_EQ(swapCalls[0].image, nullptr);
    EXPECT_TRUE(swapCalls[1].attach);
    EXPECT_EQ(swapCalls[1].image, renderState.imageBuffer);
    EXPECT_EQ(swapCalls[1].width, 640);
    EXPECT_EQ(swapCalls[1].height, 640);
    EXPECT_EQ(renderState.bufferWidth, 640);
    EXPECT_EQ(renderState.bufferHeight, 640);
    // 640 * 640 + 2048 = 411648 bytes, all cleared, the slack included.
    for (size_t i = 0; i < 411648; i++) {
        ASSERT_EQ(renderState.imageBuffer[i], 0) << i;
    }
    EXPECT_EQ(renderState.xCoord.size(), 640u);
    EXPECT_EQ(renderState.yCoord[320], 0.0);
}

TEST_F(RenderJobTest, EveryJobReplacesTheImageAndRendersAgain) {
    SetDefaultView(64, 48);
    RunRenderJob();
    uint8_t* firstImage = renderState.imageBuffer;
    const int32_t computed = renderState.pointsComputed.load();
    const int32_t filled = renderState.pointsFilled.load();
    const std::vector<uint8_t> first(renderState.imageBuffer, renderState.imageBuffer + 64 * 48);
    // The job started with abortRender set runs to the end: the flag is cleared first.
    renderState.abortRender.store(1);
    RunRenderJob();
    // The release names the old image while it still exists; the attach the new one.
    ASSERT_EQ(swapCalls.size(), 4u);
    EXPECT_FALSE(swapCalls[2].attach);
    EXPECT_EQ(swapCalls[2].image, firstImage);
    EXPECT_TRUE(swapCalls[3].attach);
    EXPECT_EQ(swapCalls[3].image, renderState.imageBuffer);
    EXPECT_EQ(renderState.pointsComputed.load(), computed);
    EXPECT_EQ(renderState.pointsFilled.load(), filled);
    EXPECT_EQ(std::vector<uint8_t>(renderState.imageBuffer, renderState.imageBuffer + 64 * 48),
              first);
    EXPECT_EQ(SetPixels(), 64u * 48u);
    EXPECT_TRUE(DiagLog::Instance().Texts().empty());
}

TEST_F(RenderJobTest, WithoutHooksTheJobStillRenders) {
    SetImageSwapHooks({nullptr, nullptr});
    SetDefaultView(32, 24);
    RunRenderJob();
    EXPECT_EQ(SetPixels(), 32u * 24u);
    EXPECT_TRUE(swapCalls.empty());
}

TEST_F(RenderJobTest, TheJobKeepsItsOwnCopyOfTheView) {
    SetDefaultView(32, 32);
    ASSERT_TRUE(PrepareRender());
    // Written after the job prepared: takes effect with the next job only.
    SetView(100, 100, 5.0, 5.0, 1.0, 3);
    EXPECT_EQ(renderState.job.imageWidth, 32);
    EXPECT_EQ(renderState.job.maxIter, 256);
    EXPECT_EQ(renderState.xCoord[0], -2.1);
    EXPECT_EQ(EvaluatePoint(21, 16), 2); // x = -2.1 + 21 * 3.1 / 32 ~ -0.07: inside the set
}

TEST_F(RenderJobTest, RefusedSizesKeepThePreviousImage) {
    SetDefaultView(40, 30);
    RunRenderJob();
    uint8_t* image = renderState.imageBuffer;
    const size_t swaps = swapCalls.size();
    const int32_t computed = renderState.pointsComputed.load();
    const std::vector<uint8_t> pixels(image, image + 40 * 30);
    const int32_t sizes[][2] = {{0, 640}, {640, 0}, {-1, 5}, {16385, 1}, {1, 16385}, {0, 0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        DiagLog::Instance().Clear();
        SetView(size[0], size[1], -2.0, -1.0, 3.0, 256);
        RunRenderJob();
        ASSERT_EQ(DiagLog::Instance().Texts().size(), 1u);
        EXPECT_EQ(DiagLog::Instance().Texts()[0].rfind("Render refused: image size ", 0), 0u)
            << DiagLog::Instance().Texts()[0];
        EXPECT_EQ(renderState.imageBuffer, image);
        EXPECT_EQ(swapCalls.size(), swaps);
        EXPECT_EQ(renderState.bufferWidth, 40);
        EXPECT_EQ(renderState.pointsComputed.load(), computed);
        EXPECT_EQ(std::vector<uint8_t>(image, image + 40 * 30), pixels);
    }
    // The program goes on: the next valid job renders.
    SetDefaultView(20, 20);
    RunRenderJob();
    EXPECT_EQ(renderState.bufferWidth, 20);
    EXPECT_EQ(SetPixels(), 400u);
}

TEST_F(RenderJobTest, ExtremeSizesRenderCompletely) {
    const int32_t sizes[][2] = {{1, 1}, {1, 16384}, {16384, 1}, {16384, 3}, {2, 2049}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        SetDefaultView(size[0], size[1]);
        RunRenderJob();
        EXPECT_EQ(renderState.bufferWidth, size[0]);
        EXPECT_EQ(renderState.bufferHeight, size[1]);
        EXPECT_EQ(SetPixels(), static_cast<size_t>(size[0]) * size[1]);
    }
}

TEST_F(RenderJobTest, SecondsComeFromTheTwoClockReadings) {
    // 1 x 1: the readings are the end of the preparation, t0, one progress check and t1.
    static const uint32_t readings[] = {500, 1000, 1000, 2234};
    static size_t next = 0;
    next = 0;
    EngineClockFn saved = engineClock;
    engineClock = [] { return readings[next < 3 ? next++ : 3]; };
    SetDefaultView(1, 1);
    RunRenderJob();
    engineClock = saved;
    EXPECT_EQ(renderState.lastProgressMs, 500u);
    EXPECT_DOUBLE_EQ(renderState.renderSeconds.load(), 1.234);
}

// Marks every pixel that a fill wrote.
std::vector<uint8_t> filledMask;
void MarkFill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t) {
    for (int32_t row = y1; row <= y2; row++) {
        for (int32_t col = x1; col <= x2; col++) {
            filledMask[static_cast<size_t>(row) * renderState.job.imageWidth + col] = 1;
        }
    }
}

TEST_F(RenderJobTest, DefaultViewEqualsBruteForceWhereNotFilled) {
    SetDefaultView(640, 640);
    filledMask.assign(640 * 640, 0);
    fillObserver = MarkFill;
    RunRenderJob();
    fillObserver = nullptr;
    // Rows above the axis are copies of the rows below it; their fills are mirrored too.
    for (int32_t d = 1; d < 320; d++) {
        std::copy_n(filledMask.begin() + (320 - d) * 640, 640,
                    filledMask.begin() + (320 + d) * 640);
    }
    size_t filledDiffer = 0;
    for (int32_t row = 0; row < 640; row++) {
        for (int32_t col = 0; col < 640; col++) {
            const uint8_t got = renderState.imageBuffer[row * 640 + col];
            ASSERT_NE(got, 0) << col << "," << row;
            // A copied row shows its source row; the count of x - iy equals that of x + iy.
            const int32_t source = row > 320 ? 640 - row : row;
            const uint8_t brute =
                FoldCount(EscapeCount(renderState.xCoord[col], renderState.yCoord[source], 256));
            if (filledMask[row * 640 + col]) {
                filledDiffer += got != brute;
            } else {
                ASSERT_EQ(got, brute) << col << "," << row;
            }
        }
    }
    // Detail lost between border samples is rare in the default view.
    EXPECT_LT(filledDiffer, 640u * 640u / 100u);
}

TEST_F(RenderJobTest, DefaultViewCounters) {
    // Pinned from the reference engine: the default view mirrors at row 320 (or 1024), so
    // computed + filled covers the rendered half once plus the shared lines.
    const struct {
        int32_t width, height;
        int32_t computed, reused, filled;
    } cases[] = {
        {640, 640, 69665, 22136, 159360},
        {640, 641, 69445, 22196, 159660},
        {2048, 2048, 367020, 223357, 1915936},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        SetDefaultView(c.width, c.height);
        RunRenderJob();
        EXPECT_EQ(renderState.pointsComputed.load(), c.computed);
        EXPECT_EQ(renderState.pointsReused.load(), c.reused);
        EXPECT_EQ(renderState.pointsFilled.load(), c.filled);
        EXPECT_EQ(SetPixels(), static_cast<size_t>(c.width) * c.height);
    }
}

void AbortAtFirstTitle(const char*) {
    renderState.abortRender.store(1);
}

TEST_F(RenderJobTest, AbortDuringTheRenderLeavesAPartialImage) {
    // The first progress title (the clock jumps 1000 ms per reading) asks the render to stop:
    // the rectangles still pending return without work, the mirror copies what exists.
    ProgressProbe probe(0, 1000);
    progressText = AbortAtFirstTitle;
    SetDefaultView(640, 640);
    RunRenderJob();
    const size_t set = SetPixels();
    EXPECT_GT(set, 0u);
    EXPECT_LT(set, 640u * 640u / 4);
    EXPECT_EQ(renderState.abortRender.load(), 1);
    // Counters and seconds are those of the abandoned render, published all the same.
    EXPECT_GT(renderState.pointsComputed.load(), 0);
    EXPECT_EQ(renderState.pointsComputed.load(),
              static_cast<int32_t>(renderState.job.pointsComputed));
    EXPECT_GT(renderState.renderSeconds.load(), 0.0);
    // The next job clears the flag and renders in full.
    progressText = RecordProgress;
    RunRenderJob();
    EXPECT_EQ(SetPixels(), 640u * 640u);
}

TEST_F(RenderJobTest, AfterTheQuitNoJobClearsTheAbort) {
    // The program is ending: a request already taken still gets its fresh buffer, but it
    // renders nothing, so the end does not wait for a whole render.
    SetDefaultView(64, 48);
    renderState.quitRender.store(1);
    renderState.abortRender.store(1);
    RunRenderJob();
    EXPECT_EQ(renderState.abortRender.load(), 1);
    EXPECT_EQ(SetPixels(), 0u);
    EXPECT_EQ(renderState.pointsComputed.load(), 0);
    renderState.quitRender.store(0);
    RunRenderJob();
    EXPECT_EQ(SetPixels(), 64u * 48u);
}

std::atomic<bool> jobPrepared{false};
uint32_t ClockThatSeesThePreparation() {
    jobPrepared.store(true);
    return EngineMsCount();
}

TEST_F(RenderJobTest, MainThreadWritesWhileTheJobRuns) {
    vortexa::testing::Watchdog watchdog("the render thread", std::chrono::seconds(60));
    // Many interior points at 3000 iterations: the render lasts long enough to overlap.
    SetView(400, 400, -2.1, -1.55, 3.1, 3000);
    jobPrepared.store(false);
    EngineClockFn saved = engineClock;
    engineClock = ClockThatSeesThePreparation; // first read at the end of the preparation
    std::atomic<bool> done{false};
    std::thread render([&done] {
        RunRenderJob();
        done.store(true);
    });
    while (!jobPrepared.load()) {
        std::this_thread::yield();
    }
    // The main thread's writes go under the lock; the job keeps its own copy.
    int writes = 0;
    for (; !done.load(); writes++) {
        SetView(64 + writes % 7, 64, -1.0, -1.0, 2.0, 100 + writes % 5);
        (void)renderState.pointsComputed.load(std::memory_order_relaxed);
    }
    render.join();
    engineClock = saved;
    EXPECT_GT(writes, 0);
    EXPECT_EQ(renderState.job.imageWidth, 400);
    EXPECT_EQ(renderState.job.maxIter, 3000);
    // No count of this view folds to 0, so a complete render sets every pixel.
    EXPECT_EQ(SetPixels(), 400u * 400u);
}

} // namespace
