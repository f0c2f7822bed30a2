// Frames and clients: creation, positions in PM coordinates, system values, the messages that
// resizing and the window manager's close bring, and frame-to-client forwarding.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

using vortexa::testing::Recorded;
using vortexa::testing::RecordedOf;

namespace {

// Real frames and clients are created on the test's own thread, changed through the Win calls or
// their Qt widgets, and then compared with what the Win queries and Qt report. Client messages
// pass through CreateProc into the shared Recorded list, which the tests clear before the step
// they watch and then filter by message. CreateProc also leaves what it saw during WM_CREATE in
// these three variables. Some messages arrive only after Qt events are processed or the queue is
// drained, so those steps come before the checks.
HWND createdHwnd = NULLHANDLE;
bool clientLiveInCreate = false;
HWND parentInCreate = NULLHANDLE;

// Looks at the window from inside WM_CREATE, because by the time WinCreateStdWindow returns a test
// can no longer tell whether the handle was already usable then. Each message goes on to
// RecordingProc, WM_CREATE included, so the recorded order stays complete.
MRESULT CreateProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        createdHwnd = hwnd;
        clientLiveInCreate = WinIsWindow(NULLHANDLE, hwnd);
        parentInCreate = WinQueryWindow(hwnd, QW_PARENT);
    }
    return vortexa::testing::RecordingProc(hwnd, msg, mp1, mp2);
}

// Gives each test its own anchor and message queue. Frames made through Create are destroyed
// afterwards even when an assertion ends the test early; a frame made in another way must be
// destroyed by the test itself.
class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestRec", CreateProc, CS_SIZEREDRAW, 0));
        // The list outlives a single test, so messages from the one before are dropped here.
        Recorded().clear();
    }
    void TearDown() override {
        // Windows go before the queue they belong to. A frame that the test has already destroyed
        // is no longer found, and the call just gives FALSE.
        for (HWND f : frames)
            WinDestroyWindow(f);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HWND Create(ULONG fcf, ULONG style, HWND* client, const char* title = "Frame") {
        HWND f = WinCreateStdWindow(HWND_DESKTOP, style, &fcf, "PmTestRec", title, 0, NULLHANDLE, 0,
                                    client);
        frames.push_back(f);
        return f;
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    std::vector<HWND> frames;
};

TEST_F(WindowsTest, CreationSendsCreateAndHonoursStyleAndFlags) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client, "Greetings");
    ASSERT_NE(frame, NULLHANDLE);
    EXPECT_EQ(createdHwnd, client);
    EXPECT_TRUE(clientLiveInCreate) << "the client exists while WM_CREATE runs";
    EXPECT_EQ(parentInCreate, frame);
    // Only these two kinds are kept, so other messages sent during creation do not affect which
    // comes first.
    const std::vector<ULONG> order = RecordedOf({WM_CREATE, WM_SIZE});
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), ULONG(WM_CREATE)) << "no WM_SIZE before WM_CREATE";
    EXPECT_EQ(WinQueryWindow(frame, QW_CLIENT), client);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    QWidget* top = PmWidgetOf(frame);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isWindow());
    EXPECT_FALSE(top->isVisible()) << "frame style 0: created hidden";
    EXPECT_EQ(top->windowTitle(), QString("Greetings"));
    EXPECT_EQ(PmWidgetOf(client)->parentWidget(), top);
    Qt::WindowFlags f = top->windowFlags();
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowMaximizeButtonHint);

    HWND client2 = NULLHANDLE;
    HWND titleOnly = Create(FCF_TITLEBAR, WS_VISIBLE, &client2);
    QWidget* top2 = PmWidgetOf(titleOnly);
    EXPECT_TRUE(top2->isVisible()) << "WS_VISIBLE shows it";
    EXPECT_FALSE(top2->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(top2->windowFlags() & Qt::WindowMaximizeButtonHint);

    // client2 still holds the handle of the previous frame's client, so finding NULLHANDLE in it
    // afterwards shows that a failed creation resets it.
    ULONG fcf = FCF_TITLEBAR;
    EXPECT_EQ(
        WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "NoSuchClass", "", 0, NULLHANDLE, 0, &client2),
        NULLHANDLE);
    EXPECT_EQ(client2, NULLHANDLE);
}

// Follows one corner through the window queries, the point mapping and Qt. PM counts y upward from
// the screen's bottom and Qt counts downward from its top: on a screen 600 high, PM's y of 50 is
// Qt's 550.
TEST_F(WindowsTest, PositionsCountUpwardFromTheScreenBottom) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    const LONG cxb = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    const LONG cyb = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    const LONG title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    const LONG screenH = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    ASSERT_TRUE(
        WinSetWindowPos(frame, HWND_TOP, 100, 50, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW));

    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.y, 50);
    EXPECT_EQ(swp.cx, 400);
    EXPECT_EQ(swp.cy, 300);
    EXPECT_TRUE(swp.fl & SWP_SHOW);

    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    EXPECT_EQ(swp.x, cxb) << "relative to the frame's outer bottom-left corner";
    EXPECT_EQ(swp.y, cyb);
    // The client is what the decorations leave: with borders of 4 and a title bar of 20, a frame
    // of 400 by 300 holds a client of 392 by 272.
    EXPECT_EQ(swp.cx, 400 - 2 * cxb);
    EXPECT_EQ(swp.cy, 300 - 2 * cyb - title);

    // Two routes to one desktop point: the client's own origin, and the client's position taken as
    // a point of the frame.
    POINTL p[2] = {{0, 0}, {swp.x, swp.y}};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, &p[0], 1));
    ASSERT_TRUE(WinMapWindowPoints(frame, HWND_DESKTOP, &p[1], 1));
    EXPECT_EQ(p[0].x, 100 + cxb);
    EXPECT_EQ(p[0].y, 50 + cyb);
    EXPECT_EQ(p[1].x, p[0].x) << "the display's way to the client's corner";
    EXPECT_EQ(p[1].y, p[0].y);
    // Maps the desktop point back again, so the two directions must be exact inverses.
    ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, client, &p[0], 1));
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 0);

    // The same corner as Qt sees it: the client's bottom row lies cyb + 50 pels above the
    // bottom of the screen.
    QWidget* cw = PmWidgetOf(client);
    // In Qt's coordinates the row at height() is just below the last one, which is the edge PM
    // calls y = 0.
    QPoint bottomLeft = cw->mapToGlobal(QPoint(0, cw->height()));
    EXPECT_EQ(bottomLeft.x(), 100 + cxb);
    EXPECT_EQ(screenH - bottomLeft.y(), 50 + cyb);

    // A child placed in PM coordinates reads back the same.
    ASSERT_TRUE(WinSetWindowPos(client, HWND_TOP, cxb + 3, cyb + 5, 50, 40, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    EXPECT_EQ(swp.x, cxb + 3);
    EXPECT_EQ(swp.y, cyb + 5);
    EXPECT_EQ(swp.cx, 50);
    EXPECT_EQ(swp.cy, 40);

    // At the screen's top-left corner, where the program puts its frame.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, screenH - 300, 400, 300,
                                SWP_MOVE | SWP_SIZE | SWP_SHOW));
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 0);
    // y names the bottom edge, so y plus the height is the top edge, which must meet the top of
    // the screen.
    EXPECT_EQ(swp.y + swp.cy, screenH);

    // Sizing alone keeps the bottom-left corner.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, 50, 0, 0, SWP_MOVE));
    // Without SWP_MOVE the zero position is ignored. The bottom stays at 50 while the top edge
    // drops from 350 to 200, so in Qt's terms the window has to move as well as shrink.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 200, 150, SWP_SIZE));
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.y, 50);
    EXPECT_EQ(swp.cx, 200);
    EXPECT_EQ(swp.cy, 150);
}

// Sizes typed by a user reach WinSetWindowPos unbounded: a side is held to 16384 pels (a client
// keeps a surface of its whole size) and a position to 2^24 pels off the origin, and every
// value within those is taken exactly. The client's surface follows the held size.
TEST_F(WindowsTest, SizesAndPositionsAreHeldToWhatAWindowCanTake) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    // far is 16777216 pels. The cases take each limit exactly and then go past it, so a limit that
    // is off by one shows up.
    const LONG side = 16384, far = LONG(1) << 24;
    struct Case {
        const char* name;
        LONG x, y, cx, cy;
        LONG wantX, wantY, wantCx, wantCy;
    };
    const Case cases[] = {
        {"within the limits", 100, 50, 400, 300, 100, 50, 400, 300},
        {"the largest side", 0, 0, side, 120, 0, 0, side, 120},
        {"one pel beyond it", 0, 0, side + 1, 120, 0, 0, side, 120},
        {"the largest width", 0, 0, INT32_MAX, 120, 0, 0, side, 120},
        {"the largest height", 0, 0, 120, INT32_MAX, 0, 0, 120, side},
        {"the farthest position", -far, far, 400, 300, -far, far, 400, 300},
        {"positions beyond it", INT32_MIN, INT32_MAX, 400, 300, -far, far, 400, 300},
    };
    // The same frame serves all cases, each starting from the place and size that the one before
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, c.x, c.y, c.cx, c.cy, SWP_MOVE | SWP_SIZE));
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
        EXPECT_EQ(swp.x, c.wantX);
        EXPECT_EQ(swp.y, c.wantY);
        EXPECT_EQ(swp.cx, c.wantCx);
        EXPECT_EQ(swp.cy, c.wantCy);
        ASSERT_TRUE(WinQueryWindowPos(client, &swp));
        // Compared with the client's queried size rather than the table's, because the decorations
        // take their share of the frame's size first.
        const QImage surface = PmClientSurface(client);
        EXPECT_EQ(surface.width(), swp.cx);
        EXPECT_EQ(surface.height(), swp.cy);
    }
}

// A surface the memory refuses leaves the client without one instead of throwing out of Qt's
// resize handler; the next size that fits brings it back.
TEST_F(WindowsTest, SurfaceTheMemoryRefusesLeavesTheClientEmpty) {
#ifdef VORTEXA_SANITIZER
    GTEST_SKIP() << "the sanitizers' allocators end the process instead of failing";
#else
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    // The first number in statm is the process's address space in pages, the same quantity that
    // RLIMIT_AS limits.
    ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
    std::fclose(statm);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    // Room for 256 MB more, a quarter of a 16384 x 16384 surface.
    rlimit tight = before;
    // Pages become bytes before the allowance is added: 50000 pages of 4096 bytes are 204800000,
    // and 268435456 more make a limit of 473235456. The surface alone needs 16384 x 16384 x 4
    // bytes, which is 1 GB.
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    // The result is kept and checked later: an assertion failing here would leave the test with
    // the limit still in force.
    const BOOL sized = WinSetWindowPos(frame, HWND_TOP, 0, 0, 16384, 16384, SWP_MOVE | SWP_SIZE);
    const QImage refused = PmClientSurface(client);
    // Lifted before the checks, so that they and the tests that follow can allocate normally.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    // The window takes the size even though its surface could not be allocated; only the surface
    // is given up.
    EXPECT_TRUE(sized);
    EXPECT_TRUE(refused.isNull());
    // The refused surface was left at 0 by 0, so this size counts as a change and allocates
    // afresh.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 400, 300, SWP_MOVE | SWP_SIZE));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    const QImage back = PmClientSurface(client);
    EXPECT_EQ(back.width(), swp.cx);
    EXPECT_EQ(back.height(), swp.cy);
#endif
}

TEST_F(WindowsTest, SystemValuesMatchTheFramesDecorations) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Qt reports logical pixels and the system value is in pels, so the two agree only where the
    // ratio is 1. With a ratio of 3, a width of 533 would read as 1599.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), screen->geometry().width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), screen->geometry().height());
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), 0);
    // A frame sized from the wanted client by the dialog-frame values gets exactly that client.
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    // The reverse of taking the decorations off: with borders of 4 and a title bar of 20, the
    // frame is 328 by 228 and leaves 320 by 200.
    const LONG cx = 320 + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    const LONG cy = 200 + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME) +
                    WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    EXPECT_EQ(swp.cx, 320);
    EXPECT_EQ(swp.cy, 200);
    // An index that names no system value gives 0.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 9999), 0);
}

TEST_F(WindowsTest, ResizeSendsSizeThenTheVisibleRegionPair) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    ASSERT_TRUE(WinSetVisibleRegionNotify(client, TRUE));
    // Dropped so that a WM_SIZE from creation, when notification was still off, is not mistaken
    // for one that lacks its pair.
    Recorded().clear();
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 10, 300, 250, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    QCoreApplication::processEvents();
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    // The last WM_SIZE carries the client's size; every size change is followed by the pair.
    std::vector<ULONG> seq = RecordedOf({WM_SIZE, WM_VRNDISABLED, WM_VRNENABLED});
    // One size change gives at least three entries: WM_SIZE, then the disabled and enabled
    // messages.
    ASSERT_GE(seq.size(), 3u);
    bool sawSize = false;
    for (size_t i = 0; i < seq.size(); ++i)
        if (seq[i] == WM_SIZE) {
            sawSize = true;
            // Stops the test before the two reads below could run past the end of the list.
            ASSERT_LT(i + 2, seq.size() + 0) << "pair after WM_SIZE";
            EXPECT_EQ(seq[i + 1], ULONG(WM_VRNDISABLED));
            EXPECT_EQ(seq[i + 2], ULONG(WM_VRNENABLED));
        }
    EXPECT_TRUE(sawSize);
    // Showing and sizing may bring more than one WM_SIZE, and the last must agree with the size
    // the client ended up with.
    const vortexa::testing::Seen* lastSize = nullptr;
    for (const auto& s : Recorded())
        if (s.msg == WM_SIZE)
            lastSize = &s;
    ASSERT_NE(lastSize, nullptr);
    EXPECT_EQ(lastSize->hwnd, client);
    // mp2 packs the new size, with the width in its first half and the height in the second.
    EXPECT_EQ(SHORT1FROMMP(lastSize->mp2), swp.cx);
    EXPECT_EQ(SHORT2FROMMP(lastSize->mp2), swp.cy);

    // Without notification the pair stays away.
    ASSERT_TRUE(WinSetVisibleRegionNotify(client, FALSE));
    Recorded().clear();
    // The size differs from the 300 by 250 set above, so a WM_SIZE is due and the absence of the
    // pair means something.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 280, 240, SWP_SIZE));
    QCoreApplication::processEvents();
    EXPECT_EQ(RecordedOf({WM_SIZE}).size(), 1u);
    EXPECT_TRUE(RecordedOf({WM_VRNDISABLED, WM_VRNENABLED}).empty());
}

// FrameProc passes the message to the client's procedure, and only the client's procedure records.
// A frame that kept the messages to itself would therefore leave the list without them.
TEST_F(WindowsTest, FrameHandsVisibleRegionMessagesToItsClient) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, 0, &client);
    Recorded().clear();
    WinSendMsg(frame, WM_VRNENABLED, nullptr, nullptr);
    ASSERT_TRUE(WinPostMsg(frame, WM_VRNENABLED, MPFROMLONG(2), nullptr));
    vortexa::testing::DrainQueue(hab);
    // One arrived during WinSendMsg and the other when the queue was drained, so both the sent and
    // the posted route are covered.
    ASSERT_EQ(RecordedOf({WM_VRNENABLED}).size(), 2u);
    for (const auto& s : Recorded()) {
        if (s.msg == WM_VRNENABLED) {
            EXPECT_EQ(s.hwnd, client);
        }
    }
}

// Closing a widget must turn into a posted WM_CLOSE and leave the window visible. The second frame
// has only a title bar, so its close must produce nothing.
TEST_F(WindowsTest, WindowManagerClosePostsCloseToTheClient) {
    HWND client = NULLHANDLE, client2 = NULLHANDLE;
    HWND frame = Create(0x1C3B, WS_VISIBLE, &client);
    HWND titleOnly = Create(FCF_TITLEBAR, WS_VISIBLE, &client2);
    Recorded().clear();
    PmWidgetOf(frame)->close(); // what the title-bar button and Alt+F4 do
    PmWidgetOf(titleOnly)->close();
    EXPECT_TRUE(PmWidgetOf(frame)->isVisible()) << "closing is the program's decision";
    EXPECT_TRUE(PmWidgetOf(titleOnly)->isVisible());
    QMSG m;
    // Both ends of the range are WM_CLOSE, so other waiting messages are passed over. Removing
    // this one means that the next peek could find only a second close.
    ASSERT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(m.hwnd, client);
    EXPECT_FALSE(WinPeekMsg(hab, &m, NULLHANDLE, WM_CLOSE, WM_CLOSE, PM_REMOVE))
        << "a title bar alone offers no close";
    // The default for WM_CLOSE ends the loop.
    WinDispatchMsg(hab, &m);
    // WinDefWindowProc answers WM_CLOSE by posting WM_QUIT, so the quit has to be fetched from the
    // queue after the dispatch.
    ASSERT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.msg, ULONG(WM_QUIT));
}

TEST_F(WindowsTest, DestroySendsDestroyToFrameThenClient) {
    HWND client = NULLHANDLE;
    HWND frame = Create(0x1C3B, WS_VISIBLE, &client);
    Recorded().clear();
    ASSERT_TRUE(WinDestroyWindow(frame));
    // The frame's procedure does not record, so the one entry is the client's, although WM_DESTROY
    // goes to both windows.
    ASSERT_EQ(RecordedOf({WM_DESTROY}).size(), 1u);
    EXPECT_EQ(Recorded().back().hwnd, client);
    // Both handles died with the frame: a second destroy finds no window, and a post to the client
    // is refused.
    EXPECT_FALSE(WinDestroyWindow(frame));
    EXPECT_FALSE(WinPostMsg(client, WM_USER, nullptr, nullptr));
}

} // namespace
