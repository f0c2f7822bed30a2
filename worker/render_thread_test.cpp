// The render thread's protocol with a real main thread: what the main window, its title and
// the panel see for each request, and how the thread ends.
#include "worker/render_thread.h"

#include "testing/core/threads.h"
#include "testing/gui/render_thread_harness.h"
#include "worker/worker_state.h"

namespace {

using namespace vortexa::testing;

const std::string kWorking = "title:Working...";
const std::string kIdle = "title:Vortexa is idle";
const std::string kBlit = "DiveBlitImage 0x0000";

// One request served in full order.
const std::vector<std::string> kServed = {kWorking, "vrn", kBlit, "done", kIdle};

std::vector<std::string> Times(const std::vector<std::string>& part, int n) {
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The log in the order the render thread acted. Titles, the blitter request and the blit line
// are recorded in that order already (the title and the request are synchronous calls); the
// posted UM_RENDERDONE may be taken by the main thread a little later, so the k-th "done" is
// put back right after the k-th blit line, where the thread posted it, provided it came after
// that blit. Progress titles are dropped, after checking that each came during a render.
std::vector<std::string> InThreadOrder(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    std::vector<size_t> blitAt, doneAt;
    bool rendering = false;
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string& e = log[i];
        if (e == "done") {
            doneAt.push_back(i);
            continue;
        }
        if (e == "progress") {
            if (!rendering)
                out.push_back("progress outside a render");
            continue;
        }
        if (e == kWorking)
            rendering = true;
        if (e.rfind("vrn", 0) == 0)
            rendering = false;
        out.push_back(e);
        if (e.rfind("DiveBlitImage", 0) == 0) {
            blitAt.push_back(i);
            if (doneAt.size() >= blitAt.size())
                out.push_back("done before its blit");
            else
                out.push_back("done"); // checked below
        }
    }
    // Every blit is followed by its own "done"; extra ones show up.
    for (size_t k = 0; k < blitAt.size(); ++k) {
        if (k >= doneAt.size() || doneAt[k] < blitAt[k]) {
            out.push_back("blit " + std::to_string(k) + " without its done");
        }
    }
    for (size_t k = blitAt.size(); k < doneAt.size(); ++k)
        out.push_back("done without a blit");
    return out;
}

std::string Joined(const std::vector<std::string>& events) {
    std::string s;
    for (const std::string& e : events)
        s += "\n  " + e;
    return s;
}

#define EXPECT_SEQUENCE(expected)                                                                  \
    do {                                                                                           \
        auto got_ = InThreadOrder(LogCopy());                                                      \
        EXPECT_EQ(got_, (expected)) << "got:" << Joined(got_) << "\nraw:" << Joined(LogCopy());    \
    } while (0)

void ExpectComplete(const JobSnapshot& s, int32_t size, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(s.width, size);
    EXPECT_EQ(s.height, size);
    // Mirrored rows are copied, not counted, so only the image itself tells completeness.
    EXPECT_EQ(s.zeros, 0u) << "pixels left unset";
}

void ExpectCutShort(const JobSnapshot& s, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(s.width, 2048);
    EXPECT_LT(s.covered, 2048u * 2048u) << "the render ran to its end";
    EXPECT_GT(s.zeros, 0u);
}

class RenderThreadTest : public RenderThreadHarness {
  protected:
    // n requests finished: the idle title is sent, but the report is posted before it and may
    // be taken after it, so wait for both.
    bool PumpUntilServed(size_t n) {
        return PumpUntil([n] { return CountOf(kIdle) >= n && CountOf("done") >= n; });
    }
};

TEST_F(RenderThreadTest, RendersTheDefaultViewAtStartAndThenEachRequest) {
    ASSERT_TRUE(PumpUntilServed(1));
    EXPECT_SEQUENCE(kServed);
    ASSERT_EQ(snapshots.size(), 1u);
    // The thread reset the view itself; the size it found in range stays.
    ExpectComplete(snapshots[0], 64, "the start-up render");
    EXPECT_EQ(snapshots[0].xStart, -2.1);
    EXPECT_EQ(snapshots[0].maxIter, 256);
    EXPECT_EQ(IdleThreads(), 1) << "the render thread should run at idle priority";

    Post(UM_RENDER);
    ASSERT_TRUE(PumpUntilServed(2));
    EXPECT_SEQUENCE(Times(kServed, 2));
}

// Request patterns that need no render to be slow: each row posts its messages at once, after
// the start-up render, and names the requests that must be served in full.
TEST_F(RenderThreadTest, QueuedRequestsAreServedInOrderAndOthersDropped) {
    struct Row {
        const char* name;
        std::vector<ULONG> posts;
        int served;
    };
    const Row rows[] = {
        {"one request", {UM_RENDER}, 1},
        {"two without abort, as Calc this posts", {UM_RENDER, UM_RENDER}, 2},
        {"foreign messages dropped", {WM_USER + 7, WM_CLOSE, WM_NULL, UM_RENDERDONE, UM_RENDER}, 1},
    };
    ASSERT_TRUE(PumpUntilServed(1));
    int expected = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetShortView();
        for (ULONG msg : row.posts)
            Post(msg);
        // A marker request: everything before it has been taken from the queue when it is done.
        Post(UM_RENDER);
        expected += row.served + 1;
        ASSERT_TRUE(PumpUntilServed(expected));
        EXPECT_SEQUENCE(Times(kServed, expected));
        for (size_t i = 1; i < snapshots.size(); ++i)
            ExpectComplete(snapshots[i], 64, "each request renders in full");
    }
    EXPECT_EQ(snapshots.size(), static_cast<size_t>(expected));
}

// Rows that cut a long render short: wait until it is surely running (its first progress
// title), then abort it and post what the row names.
TEST_F(RenderThreadTest, AbortedRenderIsFinishedAndLaterRequestsServedInFull) {
    struct Row {
        const char* name;
        int laterRequests;
    };
    const Row rows[] = {{"abandoned, nothing after", 0}, {"two requests during the render", 2}};
    ASSERT_TRUE(PumpUntilServed(1));
    int served = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLongView();
        Post(UM_RENDER);
        const size_t progressBefore = CountOf("progress");
        ASSERT_TRUE(PumpUntil([&] { return CountOf("progress") > progressBefore; }))
            << "the long render never showed its progress";
        ASSERT_EQ(CountOf(kIdle), static_cast<size_t>(served)) << "the long render ended early";
        SetShortView();
        renderState.abortRender = 1;
        for (int i = 0; i < row.laterRequests; ++i)
            Post(UM_RENDER);
        const size_t first = snapshots.size();
        served += 1 + row.laterRequests;
        ASSERT_TRUE(PumpUntilServed(served));
        EXPECT_SEQUENCE(Times(kServed, served));
        ASSERT_EQ(snapshots.size(), static_cast<size_t>(served));
        ExpectCutShort(snapshots[first], "the running render");
        for (size_t i = first + 1; i < snapshots.size(); ++i)
            ExpectComplete(snapshots[i], 64, "a request posted during the render");
    }
}

// Shutdown during a long render with requests queued behind it: the running render stops,
// its blitter request is served while the main thread waits for the thread, the queued
// requests are skipped and the thread ends.
TEST_F(RenderThreadTest, QuitSkipsQueuedRequestsAndIsServedWhileWaited) {
    ASSERT_TRUE(PumpUntilServed(1));
    // A slow build can show progress in the first render too: wait for one more than it did.
    const size_t progressBefore = CountOf("progress");
    SetLongView();
    Post(UM_RENDER);
    ASSERT_TRUE(PumpUntilCount("progress", progressBefore + 1))
        << "the long render never showed its progress";
    for (int i = 0; i < 3; ++i)
        Post(UM_RENDER);
    // The panel goes first, as in the main window's destruction: the report to it is lost.
    WinDestroyWindow(panelFrame);
    panelFrame = NULLHANDLE;
    StopRenderThread();

    // The blitter request and the idle title were served while the main thread waited; the
    // report went to a window that no longer exists.
    std::vector<std::string> expected = kServed;
    expected.insert(expected.end(),
                    {kWorking, "vrn during wait", kBlit, "done", kIdle, "blit 1 without its done"});
    EXPECT_SEQUENCE(expected);
    ASSERT_EQ(snapshots.size(), 2u);
    ExpectCutShort(snapshots[1], "the render running at the quit");
    EXPECT_EQ(workerState.renderQueue.load(), NULLHANDLE);
    EXPECT_EQ(CountOf(kWorking), 2u) << "a queued request was served after the quit";
}

} // namespace
