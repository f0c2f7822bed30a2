// The video buffer that follows every job's image: allocated for the new image with its line,
// the old one freed first, and kept when the engine refuses a job.
#include "engine/diagnostics.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "testing/core/diag_log.h"
#include "worker/render_hooks.h"
#include "worker/worker_state.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

class VideoBufferTest : public testing::Test {
  protected:
    void SetUp() override {
        savedSink = SetDiagSink(DiagLog::Sink);
        DiagLog::Instance().Clear();
        ASSERT_EQ(DiveOpen(&workerState.diveInstance, TRUE, nullptr), DIVE_SUCCESS);
        InstallRenderHooks();
    }
    void TearDown() override {
        SetImageSwapHooks({nullptr, nullptr});
        progressText = nullptr;
        DiveFreeImageBuffer(workerState.diveInstance, workerState.diveBufferNumber.exchange(0));
        FreeImageBuffer(renderState.imageBuffer);
        renderState.imageBuffer = nullptr;
        DiveClose(workerState.diveInstance);
        workerState.diveInstance = 0;
        SetDiagSink(savedSink);
    }
    static void SetSize(int32_t width, int32_t height) {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = width;
        renderState.imageHeight = height;
        renderState.xStart = -2.1;
        renderState.xRange = 3.1;
        renderState.maxIter = 256;
        renderState.yStart = ((-renderState.xRange) * height / width) / 2.0;
    }
    DiagSink savedSink = nullptr;
};

TEST_F(VideoBufferTest, EveryJobGetsItsOwnBufferAndTheOldOneGoes) {
    SetSize(64, 48);
    ASSERT_TRUE(PrepareRender());
    ASSERT_EQ(DiagLog::Instance().Texts().size(), 1u);
    EXPECT_EQ(DiagLog::Instance().Texts()[0], "DiveAllocImageBuffer: 0\n");
    const ULONG first = workerState.diveBufferNumber.load();
    ASSERT_NE(first, 0u);

    SetSize(32, 32);
    RunRenderJob();
    ASSERT_EQ(DiagLog::Instance().Texts().size(), 2u);
    EXPECT_EQ(DiagLog::Instance().Texts()[1], "DiveAllocImageBuffer: 0\n");
    const ULONG second = workerState.diveBufferNumber.load();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    // The first buffer was freed before its memory went.
    EXPECT_NE(DiveFreeImageBuffer(workerState.diveInstance, first), DIVE_SUCCESS);
}

TEST_F(VideoBufferTest, ARefusedJobKeepsTheBufferOnScreen) {
    SetSize(40, 30);
    RunRenderJob();
    const ULONG number = workerState.diveBufferNumber.load();
    DiagLog::Instance().Clear();
    SetSize(0, 640);
    RunRenderJob();
    ASSERT_EQ(DiagLog::Instance().Texts().size(), 1u);
    EXPECT_EQ(DiagLog::Instance().Texts()[0].rfind("Render refused: image size ", 0), 0u)
        << DiagLog::Instance().Texts()[0];
    EXPECT_EQ(workerState.diveBufferNumber.load(), number);
    // Still a live buffer of the instance.
    EXPECT_EQ(
        DiveFreeImageBuffer(workerState.diveInstance, workerState.diveBufferNumber.exchange(0)),
        DIVE_SUCCESS);
}

} // namespace
