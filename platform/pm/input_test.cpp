// Mouse input: real Qt mouse events on the client arrive as posted messages with the position
// counted upward from the client's bottom edge; the capture keeps them coming from outside.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

using vortexa::testing::Recorded;

namespace {

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestInput", vortexa::testing::RecordingProc, 0, 0));
        ULONG fcf = 0x1C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestInput", "input", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_TRUE(
            WinSetWindowPos(frame, HWND_TOP, 50, 50, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        QCoreApplication::processEvents();
        vortexa::testing::DrainQueue(hab);
        widget = PmWidgetOf(client);
        ASSERT_NE(widget, nullptr);
    }
    void TearDown() override {
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // The next posted mouse message, taken from the queue.
    bool NextMouse(QMSG* m) {
        return WinPeekMsg(hab, m, NULLHANDLE, WM_MOUSEMOVE, WM_BUTTON2UP, PM_REMOVE);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    QWidget* widget = nullptr;
};

TEST_F(InputTest, MouseEventsBecomePostedMessagesWithYUpward) {
    const int h = widget->height();
    struct Case {
        const char* name;
        ULONG msg;
        QPoint at; // Qt coordinates, y down from the top
    };
    const Case cases[] = {
        {"left press", WM_BUTTON1DOWN, {10, 5}},
        {"left release", WM_BUTTON1UP, {12, 7}},
        {"right press", WM_BUTTON2DOWN, {0, h - 1}},
        {"move", WM_MOUSEMOVE, {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.msg) {
        case WM_BUTTON1DOWN:
            QTest::mousePress(widget, Qt::LeftButton, {}, c.at);
            break;
        case WM_BUTTON1UP:
            QTest::mouseRelease(widget, Qt::LeftButton, {}, c.at);
            break;
        case WM_BUTTON2DOWN:
            QTest::mousePress(widget, Qt::RightButton, {}, c.at);
            QTest::mouseRelease(widget, Qt::RightButton, {}, c.at);
            break;
        default:
            QTest::mouseMove(widget, c.at);
            break;
        }
        QMSG m;
        bool found = false;
        while (NextMouse(&m))
            if (m.msg == c.msg) {
                found = true;
                break;
            }
        ASSERT_TRUE(found);
        EXPECT_EQ(m.hwnd, client);
        EXPECT_EQ(SHORT(SHORT1FROMMP(m.mp1)), c.at.x());
        EXPECT_EQ(SHORT(SHORT2FROMMP(m.mp1)), h - 1 - c.at.y());
        Recorded().clear();
        WinDispatchMsg(hab, &m);
        ASSERT_EQ(Recorded().size(), 1u);
        EXPECT_EQ(Recorded()[0].msg, c.msg) << "dispatched to the client's procedure";
        while (NextMouse(&m))
            ;
    }
}

TEST_F(InputTest, CaptureKeepsMovesComingFromOutsideTheClient) {
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, client));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), client);
    EXPECT_EQ(QWidget::mouseGrabber(), widget);
    const int h = widget->height();
    // A point on the frame's title bar, above and left of the client.
    QWidget* top = PmWidgetOf(frame);
    QPoint outside = widget->mapTo(top, QPoint(-3, -10));
    QTest::mouseMove(top, outside);
    QMSG m;
    bool found = false;
    while (NextMouse(&m))
        if (m.msg == WM_MOUSEMOVE) {
            found = true;
            break;
        }
    ASSERT_TRUE(found);
    EXPECT_EQ(m.hwnd, client);
    EXPECT_EQ(SHORT(SHORT1FROMMP(m.mp1)), -3) << "signed halves";
    EXPECT_EQ(SHORT(SHORT2FROMMP(m.mp1)), h - 1 + 10);
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

} // namespace
