// Test support for the render thread: a real main thread with a frame whose client records the
// blitter requests, a "panel" window that records UM_RENDERDONE, the frame's title changes and
// the diagnostic lines, all in one log in the order they happened.
#pragma once

#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "platform/dive/dive.h"
#include "platform/dive/dive_target.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/core/watchdog.h"
#include "worker/render_thread.h"
#include "worker/worker_state.h"

#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vortexa::testing {

// What the image looked like when the render thread asked for the blitter: it waits in that
// send, so the main thread may read the job and the image then.
struct JobSnapshot {
    int32_t width;
    int32_t height;
    uint32_t covered; // computed + filled: at least every pixel once when the render completed
    uint32_t zeros;   // pixels not yet set (no count folds to 0 below 511 iterations)
    double xStart;
    int32_t maxIter;
};

// The one log, written by the main thread (procedures, titles) and the render thread (lines).
inline std::mutex logLock;
inline std::vector<std::string> eventLog;
inline std::vector<JobSnapshot> snapshots; // main thread only
inline bool waitingForThread = false;      // main thread only: inside DosWaitThread

inline void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(logLock);
    eventLog.push_back(event);
}

inline std::vector<std::string> LogCopy() {
    std::lock_guard<std::mutex> lock(logLock);
    return eventLog;
}

inline size_t CountOf(const std::string& event) {
    std::lock_guard<std::mutex> lock(logLock);
    size_t n = 0;
    for (const std::string& e : eventLog)
        n += e == event;
    return n;
}

inline void RecordDiag(const char* line) {
    std::string text(line);
    if (text.rfind("DiveBlitImage", 0) == 0) {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        Record(text);
    }
}

inline void RecordTitle(const QString& title) {
    // Progress percentages depend on timing; they are kept only as a marker.
    Record(title.endsWith('%') ? std::string("progress") : "title:" + title.toStdString());
}

inline MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_VRNENABLED)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    Record(waitingForThread ? "vrn during wait" : "vrn");
    const RenderJob& job = renderState.job;
    JobSnapshot snap{job.imageWidth, job.imageHeight, job.pointsComputed + job.pointsFilled, 0,
                     job.xStart,     job.maxIter};
    if (renderState.imageBuffer != nullptr) {
        const size_t pixels = static_cast<size_t>(job.imageWidth) * job.imageHeight;
        for (size_t i = 0; i < pixels; ++i)
            snap.zeros += renderState.imageBuffer[i] == 0;
    }
    snapshots.push_back(snap);
    // As the main window does: the blitter for this job's size, here into a memory surface.
    SETUP_BLITTER setup{};
    static RECTL visible{0, 0, 32, 32};
    setup.ulStructLen = sizeof setup;
    setup.fInvert = 1;
    setup.fccSrcColorFormat = FOURCC_LUT8;
    setup.ulSrcWidth = static_cast<ULONG>(job.imageWidth);
    setup.ulSrcHeight = static_cast<ULONG>(job.imageHeight);
    setup.ulDitherType = 1;
    setup.fccDstColorFormat = FOURCC_SCRN;
    setup.ulDstWidth = 32;
    setup.ulDstHeight = 32;
    setup.lScreenPosX = -30000; // on no window: the blit lands in the memory surface
    setup.lScreenPosY = -30000;
    setup.ulNumDstRects = 1;
    setup.pVisDstRects = &visible;
    DiveSetupBlitter(workerState.diveInstance, &setup);
    return 0;
}

inline MRESULT PanelProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_RENDERDONE) {
        Record("done");
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

#define TICK_MESSAGE (WM_USER + 500)

// A main thread, its windows, DIVE and a render thread started as the program starts it.
class RenderThreadHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(logLock);
            eventLog.clear();
        }
        snapshots.clear();
        waitingForThread = false;

        anchor = WinInitialize(0);
        queue = WinCreateMsgQueue(anchor, 0);
        ASSERT_NE(queue, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(anchor, "RenderTestClient", ClientProc, 0, 0));
        ASSERT_TRUE(WinRegisterClass(anchor, "RenderTestPanel", PanelProc, 0, 0));
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "RenderTestClient", "Test frame", 0,
                                   NULLHANDLE, 0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        ULONG panelFlags = FCF_TITLEBAR;
        panelFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &panelFlags, "RenderTestPanel",
                                        "Test panel", 0, NULLHANDLE, 0, &panel);
        ASSERT_NE(panel, NULLHANDLE);

        QWidget* frameWidget = PmWidgetOf(frame);
        ASSERT_NE(frameWidget, nullptr);
        titleWatch = QObject::connect(frameWidget, &QWidget::windowTitleChanged, RecordTitle);

        memoryPixels.assign(32 * 32, 0);
        memoryTarget = DIVE_TARGET{memoryPixels.data(), 32, 32, 32};
        DiveSetMemoryTarget(&memoryTarget);
        ASSERT_EQ(DiveOpen(&workerState.diveInstance, FALSE, nullptr), DIVE_SUCCESS);

        workerState.mainFrame = frame;
        workerState.controlPanel = panel;
        renderState.abortRender = 0;
        workerState.renderQueue = NULLHANDLE;
        // A size the start-up reset keeps, so that the first render is small.
        ChangeView({.imageWidth = 64, .imageHeight = 64});
        previousSink = SetDiagSink(RecordDiag);

        ASSERT_EQ(DosCreateThread(&renderThread, RenderThreadMain, 0, CREATE_READY, 32000),
                  NO_ERROR);
        ASSERT_TRUE(PumpUntil([] { return workerState.renderQueue.load() != NULLHANDLE; }))
            << "the render thread never made its queue";
    }

    void TearDown() override {
        if (renderThread != 0) {
            StopRenderThread();
        }
        SetDiagSink(previousSink);
        QObject::disconnect(titleWatch);
        DiveFreeImageBuffer(workerState.diveInstance, workerState.diveBufferNumber);
        workerState.diveBufferNumber = 0;
        DiveClose(workerState.diveInstance);
        workerState.diveInstance = 0;
        DiveSetMemoryTarget(nullptr);
        if (panelFrame != NULLHANDLE)
            WinDestroyWindow(panelFrame);
        WinDestroyWindow(frame);
        workerState.mainFrame = workerState.controlPanel = NULLHANDLE;
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    }

    // Runs the main thread's message loop until done() holds; false when the time runs out.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::atomic<bool> stop{false};
        // Wakes the loop now and then so that the deadline is seen even when nothing happens.
        std::thread ticker([&] {
            while (!stop.load()) {
                WinPostQueueMsg(queue, TICK_MESSAGE, MPVOID, MPVOID);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        bool reached = done();
        QMSG msg;
        while (!reached && std::chrono::steady_clock::now() < deadline &&
               WinGetMsg(anchor, &msg, NULLHANDLE, 0, 0)) {
            if (msg.msg != TICK_MESSAGE)
                WinDispatchMsg(anchor, &msg);
            reached = done();
        }
        stop = true;
        ticker.join();
        // Drop the ticks still queued.
        while (WinPeekMsg(anchor, &msg, NULLHANDLE, TICK_MESSAGE, TICK_MESSAGE, PM_REMOVE)) {
        }
        return reached;
    }

    bool PumpUntilCount(const std::string& event, size_t count) {
        return PumpUntil([&] { return CountOf(event) >= count; });
    }

    void Post(ULONG msg) {
        ASSERT_TRUE(WinPostQueueMsg(workerState.renderQueue, msg, MPVOID, MPVOID));
    }

    // As the main window's destruction does: abort, quit, and wait while serving sent calls.
    void StopRenderThread() {
        renderState.abortRender = 1;
        WinPostQueueMsg(workerState.renderQueue, WM_QUIT, MPVOID, MPVOID);
        waitingForThread = true;
        APIRET rc = DosWaitThread(&renderThread, DCWW_WAIT);
        waitingForThread = false;
        EXPECT_EQ(rc, NO_ERROR);
        renderThread = 0;
    }

    // Makes the next requests render view (x, y, range) with this limit and size.
    static void SetView(double x, double y, double range, int32_t maxIter, int32_t size) {
        ChangeView({ViewParams{x, y, range}, maxIter, size, size});
    }

    // A render that lasts many seconds in full (a deep view at the largest size and limit), so
    // it is surely still running when its first progress title shows, 600 ms in.
    static void SetLongView() {
        SetView(-0.1831508196967185, 1.091565334097969, 1.916589855067125e-07, 32767, 2048);
    }
    static void SetShortView() { SetView(-2.1, -1.55, 3.1, 200, 64); }

    // Generous: the render thread runs at idle priority, so a loaded machine slows it a lot.
    Watchdog watchdog{"the render thread test", std::chrono::seconds(240)};
    HAB anchor = NULLHANDLE;
    HMQ queue = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    HWND panelFrame = NULLHANDLE, panel = NULLHANDLE;
    TID renderThread = 0;
    DiagSink previousSink = nullptr;
    QMetaObject::Connection titleWatch;
    std::vector<uint32_t> memoryPixels;
    DIVE_TARGET memoryTarget{};
};

} // namespace vortexa::testing
