// Message order across two threads, sent calls served while waiting, WM_QUIT, and calls on
// destroyed handles.
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"
#include "platform/pm/pm_internal.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/core/watchdog.h"
#include "testing/gui/pm_windows.h"
#include "testing/gui/sent_calls.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

using vortexa::testing::TheLog;
using vortexa::testing::WaitForSentCalls;
using vortexa::testing::Watchdog;

namespace {

class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(hab, NULLHANDLE);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(
            WinRegisterClass(hab, "PmTestLog", vortexa::testing::LoggingProc, CS_SIZEREDRAW, 0));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestLog", "title", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_NE(client, NULLHANDLE);
        TheLog().Take();
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Runs the main loop until WM_QUIT, logging each private message it takes.
    void RunLoop() {
        QMSG m;
        while (WinGetMsg(hab, &m, NULLHANDLE, 0, 0)) {
            if (m.msg >= WM_USER)
                TheLog().Add("get " + std::to_string(m.msg - WM_USER));
            WinDispatchMsg(hab, &m);
        }
        TheLog().Add("quit");
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
};

struct Op {
    enum Kind { Post, Send, Quit } kind;
    int n;
};

struct OrderCase {
    const char* name;
    std::vector<Op> worker; // what the other thread does, in order
    std::vector<std::string> expected;
};

TEST_F(MessagesTest, OrderAcrossTwoThreads) {
    const std::vector<OrderCase> cases = {
        {"posted in order",
         {{Op::Post, 1}, {Op::Post, 2}, {Op::Quit, 0}},
         {"get 1", "proc 1", "get 2", "proc 2", "quit"}},
        {"a sent call runs before waiting posts",
         {{Op::Post, 1}, {Op::Send, 2}, {Op::Post, 3}, {Op::Quit, 0}},
         {"proc 2", "get 1", "proc 1", "get 3", "proc 3", "quit"}},
        {"sends while the receiver waits",
         {{Op::Send, 1}, {Op::Send, 2}, {Op::Quit, 0}},
         {"proc 1", "proc 2", "quit"}},
        {"WM_QUIT ends WinGetMsg, later posts stay queued",
         {{Op::Post, 1}, {Op::Quit, 0}, {Op::Post, 2}},
         {"get 1", "proc 1", "quit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog dog(c.name);
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            for (const Op& op : c.worker) {
                if (op.kind == Op::Post) {
                    EXPECT_TRUE(WinPostMsg(client, WM_USER + op.n, MPFROMLONG(op.n), nullptr));
                } else if (op.kind == Op::Send) {
                    MRESULT r = WinSendMsg(client, WM_USER + op.n, MPFROMLONG(op.n * 10), nullptr);
                    EXPECT_EQ(LONGFROMMR(r), ULONG(op.n * 10)) << "the procedure's result";
                } else {
                    EXPECT_TRUE(WinPostMsg(frame, WM_QUIT, nullptr, nullptr));
                }
            }
            finished = true;
        });
        // Let the worker queue everything up to its first send, so the order is fixed.
        bool sends = false;
        for (const Op& op : c.worker)
            sends = sends || op.kind == Op::Send;
        if (sends)
            WaitForSentCalls(1);
        else
            while (!finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RunLoop();
        worker.join();
        EXPECT_EQ(TheLog().Take(), c.expected);
        QMSG m; // drain what a case left behind
        while (WinPeekMsg(hab, &m, NULLHANDLE, 0, 0, PM_REMOVE))
            ;
    }
}

// Posts and sends arriving at any moment while the main thread sleeps in Qt's event loop: none
// may be lost (a lost wake-up hangs the loop and trips the watchdog) and posts keep their order.
TEST_F(MessagesTest, ManyPostsWhileTheMainThreadWaitsArriveInOrder) {
    Watchdog dog("many posts");
    const int count = 2000;
    std::thread worker([&] {
        for (int i = 1; i <= count; ++i) {
            WinPostMsg(client, WM_USER + 1, MPFROMLONG(i), nullptr);
            if (i % 97 == 0)
                WinSendMsg(client, WM_USER + 2, MPFROMLONG(i), nullptr);
            if (i % 13 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        WinPostMsg(client, WM_QUIT, nullptr, nullptr);
    });
    int expected = 1, sends = 0;
    bool inOrder = true;
    QMSG m;
    while (WinGetMsg(hab, &m, NULLHANDLE, 0, 0)) {
        if (m.msg == WM_USER + 1) {
            inOrder = inOrder && LONGFROMMP(m.mp1) == ULONG(expected);
            ++expected;
        }
        WinDispatchMsg(hab, &m);
    }
    worker.join();
    for (const std::string& line : TheLog().Take())
        sends += line == "proc 2";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, count + 1);
    EXPECT_EQ(sends, count / 97);
}

// While the worker waits in WinSendMsg for the main thread, the main thread's procedure makes
// a synchronous call into the worker: the worker must run it while it waits.
std::shared_ptr<pm::ThreadQueue> workerQueue;
MRESULT CallBackProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER + 7) {
        TheLog().Add("main handles the send");
        MRESULT r = pm::CallOnThread(workerQueue, [] {
            TheLog().Add(pm::CurrentThreadQueue() == workerQueue ? "worker runs the call"
                                                                 : "call on the wrong thread");
            return MRFROMLONG(5);
        });
        TheLog().Add("main got " + std::to_string(LONGFROMMR(r)));
        return MRFROMLONG(9);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(MessagesTest, SenderServesCallsWhileItWaits) {
    ASSERT_TRUE(WinRegisterClass(hab, "PmCallBack", CallBackProc, 0, 0));
    HWND cbClient = NULLHANDLE;
    ULONG fcf = FCF_TITLEBAR;
    HWND cbFrame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmCallBack", "", 0, NULLHANDLE, 0, &cbClient);
    ASSERT_NE(cbFrame, NULLHANDLE);
    Watchdog dog("nested send");
    std::thread worker([&] {
        HAB wh = WinInitialize(0);
        HMQ wq = WinCreateMsgQueue(wh, 0);
        workerQueue = pm::FindQueue(wq);
        MRESULT r = WinSendMsg(cbClient, WM_USER + 7, nullptr, nullptr);
        TheLog().Add("worker got " + std::to_string(LONGFROMMR(r)));
        WinPostMsg(cbClient, WM_QUIT, nullptr, nullptr);
        workerQueue.reset();
        WinDestroyMsgQueue(wq);
        WinTerminate(wh);
    });
    RunLoop();
    worker.join();
    EXPECT_EQ(TheLog().Take(),
              (std::vector<std::string>{"main handles the send", "worker runs the call",
                                        "main got 5", "worker got 9", "quit"}));
    WinDestroyWindow(cbFrame);
}

TEST_F(MessagesTest, CrossThreadWindowTextWhileMainWaits) {
    Watchdog dog("cross-thread title");
    std::string seen;
    BOOL ok = FALSE;
    std::thread worker([&] {
        ok = WinSetWindowText(frame, "Working...");
        char buffer[32];
        WinQueryWindowText(frame, sizeof buffer, buffer);
        seen = buffer;
        WinPostMsg(frame, WM_QUIT, nullptr, nullptr);
    });
    RunLoop();
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, "Working...");
    ASSERT_NE(PmWidgetOf(frame), nullptr);
    EXPECT_EQ(PmWidgetOf(frame)->windowTitle(), QString("Working..."));
}

// A call sent to the GUI thread is served by the wait of its message loop, inside Qt's event
// processing (ahead of the paints waiting there), unless a message posted before it still
// waits, or the wait runs inside a window procedure: the message loop then serves the call
// and takes that message before anything else, as PM orders them.
std::function<void()> insideProcedure;
MRESULT RunsInsideProcedure(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER + 7) {
        insideProcedure();
        return nullptr;
    }
    return vortexa::testing::LoggingProc(hwnd, msg, mp1, mp2);
}

TEST_F(MessagesTest, SentCallsServedInsideTheWaitUnlessAPostedMessageWaits) {
    Watchdog dog("sent calls inside the wait");
    ASSERT_TRUE(WinRegisterClass(hab, "PmTestInside", RunsInsideProcedure, 0, 0));
    ULONG fcf = FCF_TITLEBAR;
    HWND insideClient = NULLHANDLE;
    HWND insideFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestInside", "inside", 0,
                                          NULLHANDLE, 0, &insideClient);
    ASSERT_NE(insideFrame, NULLHANDLE);
    // The message loop's wait alone, without the loop serving anything itself, until the
    // worker is done or 200 ms have passed.
    auto waitOnly = [](const std::atomic<bool>& done) {
        QElapsedTimer clock;
        clock.start();
        QTimer tick; // the wait returns at least this often
        tick.start(1);
        while (!done.load() && clock.elapsed() < 200)
            pm::GuiWaitForEvents();
    };
    struct Case {
        const char* what;
        bool postFirst;
        bool inProcedure;
    };
    for (const Case& c :
         {Case{"nothing posted", false, false}, Case{"a message posted first", true, false},
          Case{"inside a window procedure", false, true}}) {
        SCOPED_TRACE(c.what);
        WinSetWindowText(frame, "title");
        std::atomic<bool> done{false};
        std::thread worker([&] {
            if (c.postFirst)
                WinPostMsg(client, WM_USER + 5, nullptr, nullptr);
            WinSetWindowText(frame, "Working...");
            done.store(true);
            WinPostMsg(frame, WM_QUIT, nullptr, nullptr);
        });
        if (c.inProcedure) {
            insideProcedure = [&] { waitOnly(done); };
            WinSendMsg(insideClient, WM_USER + 7, nullptr, nullptr);
        } else {
            waitOnly(done);
        }
        EXPECT_EQ(done.load(), !c.postFirst && !c.inProcedure);
        RunLoop();
        worker.join();
        const std::vector<std::string> expected =
            c.postFirst ? std::vector<std::string>{"get 5", "proc 5", "quit"}
                        : std::vector<std::string>{"quit"};
        EXPECT_EQ(TheLog().Take(), expected);
        EXPECT_EQ(PmWidgetOf(frame)->windowTitle(), QString("Working..."));
    }
    WinDestroyWindow(insideFrame);
}

// The shutdown case: the main thread waits for a thread's end while that thread still makes
// synchronous calls into it (title texts, a send); the wait serves them.
struct WaitCase {
    HWND frame, client;
    ULONG sendResult;
};
WaitCase waitCase;
void CallsIntoMain(ULONG) {
    WinSetWindowText(waitCase.frame, "Working...");
    waitCase.sendResult =
        LONGFROMMR(WinSendMsg(waitCase.client, WM_USER + 4, MPFROMLONG(40), nullptr));
    WinSetWindowText(waitCase.frame, "Vortexa is idle");
}

TEST_F(MessagesTest, WaitingForAThreadServesItsCallsIntoTheMainThread) {
    Watchdog dog("DosWaitThread");
    waitCase = WaitCase{frame, client, 0};
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, CallsIntoMain, 0, CREATE_READY, 32000), ULONG(NO_ERROR));
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), ULONG(NO_ERROR));
    EXPECT_EQ(waitCase.sendResult, 40u);
    EXPECT_EQ(TheLog().Take(), std::vector<std::string>{"proc 4"});
    EXPECT_EQ(PmWidgetOf(frame)->windowTitle(), QString("Vortexa is idle"));
}

// The render thread's view of its own queue: requests, then WM_QUIT, found by a range filter
// without taking it; WinGetMsg still returns the requests first.
TEST(QueueTest, PeekFindsQuitBehindRequests) {
    Watchdog dog("peek");
    std::thread worker([] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE) << "one queue per thread";
        const ULONG UM = WM_USER + 3;
        EXPECT_TRUE(WinPostQueueMsg(hmq, UM, nullptr, nullptr));
        EXPECT_TRUE(WinPostQueueMsg(hmq, UM + 1, nullptr, nullptr));
        EXPECT_TRUE(WinPostQueueMsg(hmq, WM_QUIT, nullptr, nullptr));
        QMSG m{};
        EXPECT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, WM_QUIT, WM_QUIT, PM_NOREMOVE));
        EXPECT_EQ(m.msg, ULONG(WM_QUIT));
        EXPECT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, WM_QUIT, WM_QUIT, PM_NOREMOVE))
            << "PM_NOREMOVE leaves it queued";
        EXPECT_FALSE(WinPeekMsg(hab, &m, NULLHANDLE, WM_USER + 50, WM_USER + 60, PM_REMOVE));
        EXPECT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, UM + 1, UM + 1, PM_REMOVE));
        EXPECT_EQ(m.msg, UM + 1);
        EXPECT_TRUE(WinGetMsg(hab, &m, NULLHANDLE, 0, 0));
        EXPECT_EQ(m.msg, UM);
        EXPECT_FALSE(WinGetMsg(hab, &m, NULLHANDLE, 0, 0));
        EXPECT_EQ(m.msg, ULONG(WM_QUIT));
        EXPECT_FALSE(WinPeekMsg(hab, &m, NULLHANDLE, 0, 0, PM_REMOVE)) << "queue is empty";
        EXPECT_TRUE(WinDestroyMsgQueue(hmq));
        EXPECT_FALSE(WinPostQueueMsg(hmq, UM, nullptr, nullptr));
        EXPECT_FALSE(WinGetMsg(hab, &m, NULLHANDLE, 0, 0)) << "no queue any more";
        EXPECT_TRUE(WinTerminate(hab));
        EXPECT_FALSE(WinTerminate(hab));
    });
    worker.join();
}

TEST_F(MessagesTest, PendingSendEndsWhenTheQueueIsDestroyed) {
    Watchdog dog("aborted send");
    MRESULT result = MRFROMLONG(1);
    std::thread worker([&] { result = WinSendMsg(client, WM_USER + 1, MPFROMLONG(3), nullptr); });
    WaitForSentCalls(1);
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    worker.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(TheLog().Take().empty()) << "the procedure never ran";
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
}

TEST_F(MessagesTest, CallsOnDestroyedHandlesFail) {
    HDC hdc = WinOpenWindowDC(client);
    SIZEL size{0, 0};
    HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(hps, NULLHANDLE);
    HRGN rgn = GpiCreateRegion(hps, 0, nullptr);
    ASSERT_NE(rgn, NULLHANDLE);
    ASSERT_TRUE(WinDestroyWindow(frame));
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinIsWindow(hab, client));
    EXPECT_EQ(PmWidgetOf(frame), nullptr);
    EXPECT_TRUE(GpiDestroyRegion(hps, rgn));
    EXPECT_TRUE(GpiDestroyPS(hps));

    SWP swp;
    POINTL pt{0, 0};
    char text[8] = "x";
    for (HWND dead : {frame, client, HWND(0xdeadbeef)}) {
        SCOPED_TRACE(dead);
        EXPECT_FALSE(WinPostMsg(dead, WM_USER, nullptr, nullptr));
        EXPECT_EQ(WinSendMsg(dead, WM_USER, MPFROMLONG(1), nullptr), nullptr);
        EXPECT_FALSE(WinSetWindowText(dead, "x"));
        EXPECT_EQ(WinQueryWindowText(dead, sizeof text, text), 0);
        EXPECT_FALSE(WinSetWindowPos(dead, HWND_TOP, 0, 0, 10, 10, SWP_SIZE | SWP_SHOW));
        EXPECT_FALSE(WinQueryWindowPos(dead, &swp));
        EXPECT_FALSE(WinShowWindow(dead, TRUE));
        EXPECT_FALSE(WinMapWindowPoints(dead, HWND_DESKTOP, &pt, 1));
        EXPECT_FALSE(WinDestroyWindow(dead));
        EXPECT_FALSE(WinInvalidateRect(dead, nullptr, FALSE));
        EXPECT_FALSE(WinSetVisibleRegionNotify(dead, TRUE));
        EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, dead));
        EXPECT_EQ(WinOpenWindowDC(dead), NULLHANDLE);
        EXPECT_EQ(WinBeginPaint(dead, NULLHANDLE, nullptr), NULLHANDLE);
        EXPECT_EQ(WinQueryWindow(dead, QW_PARENT), NULLHANDLE);
        EXPECT_EQ(WinWindowFromID(dead, FID_CLIENT), NULLHANDLE);
        EXPECT_EQ(PmClientSurface(dead).isNull(), true);
    }
    EXPECT_FALSE(GpiSetMix(hps, FM_XOR));
    EXPECT_FALSE(GpiSetColor(hps, CLR_WHITE));
    EXPECT_FALSE(GpiMove(hps, &pt));
    EXPECT_EQ(GpiBox(hps, DRO_OUTLINE, &pt, 0, 0), GPI_ERROR);
    EXPECT_FALSE(GpiDestroyPS(hps));
    EXPECT_FALSE(WinEndPaint(hps));
    EXPECT_FALSE(GpiAssociate(hps, NULLHANDLE));
    EXPECT_EQ(GpiCreateRegion(hps, 0, nullptr), NULLHANDLE);
    RGNRECT ctl{0, 50, 0, RECTDIR_LFRT_TOPBOT};
    RECTL rects[50];
    EXPECT_FALSE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, rects));
    EXPECT_FALSE(GpiDestroyRegion(hps, rgn));
    EXPECT_EQ(WinQueryVisibleRegion(client, rgn), RGN_ERROR);
    EXPECT_EQ(GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC), NULLHANDLE) << "dead DC";
    HPS loose = GpiCreatePS(hab, NULLHANDLE, &size, PU_PELS | GPIT_MICRO);
    ASSERT_NE(loose, NULLHANDLE);
    EXPECT_FALSE(GpiAssociate(loose, hdc)) << "dead DC";
    EXPECT_EQ(GpiBox(loose, DRO_OUTLINE, &pt, 0, 0), GPI_ERROR) << "no window to draw into";
    EXPECT_TRUE(GpiDestroyPS(loose));
    frame = NULLHANDLE;
}

} // namespace
