// Mouse input: real Qt mouse events on the client arrive as posted messages with the position
// counted upward from the client's bottom edge; the capture keeps them coming from outside.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"
#include "testing/gui/recording_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <vector>

using vortexa::testing::Recorded;

namespace {

class InputTest : public vortexa::testing::RecordingFrameTest {
  protected:
    // The next posted mouse message, taken from the queue.
    bool NextMouse(QMSG* m) {
        return WinPeekMsg(hab, m, NULLHANDLE, WM_MOUSEMOVE, WM_BUTTON2DBLCLK, PM_REMOVE);
    }
    // A press or release as the window system reports it, through Qt's own double-click
    // detection, at a point of the client (Qt coordinates) and a time of the test's choosing.
    void SystemMouse(QEvent::Type type, Qt::MouseButton button, QPoint at, int timestamp) {
        QWidget* top = widget->window();
        const QPoint local = widget->mapTo(top, at);
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        qt_handleMouseEvent(top->windowHandle(), local, top->mapToGlobal(local), held, button, type,
                            {}, timestamp);
        QCoreApplication::processEvents();
    }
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

// The vertical wheel comes as WM_MOUSEWHEEL with the pointer as for the buttons and Qt's delta,
// as it arrives and within 16 bits; a horizontal wheel posts nothing.
TEST_F(InputTest, WheelEventsBecomePostedMessagesWithTheirDelta) {
    const int h = widget->height();
    struct Case {
        const char* name;
        QPoint angle;
        int delta; // posted, or 0 for nothing
    };
    const Case cases[] = {
        {"a notch away", {0, 120}, 120},     {"a notch towards", {0, -120}, -120},
        {"a touchpad's piece", {0, 15}, 15}, {"a huge flick", {0, 100000}, 32767},
        {"horizontal", {120, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at(40, 30);
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), c.angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &event);
        QMSG m;
        const bool posted =
            WinPeekMsg(hab, &m, NULLHANDLE, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE);
        ASSERT_EQ(posted, c.delta != 0);
        if (!posted)
            continue;
        EXPECT_EQ(m.hwnd, client);
        EXPECT_EQ(SHORT(SHORT1FROMMP(m.mp1)), 40);
        EXPECT_EQ(SHORT(SHORT2FROMMP(m.mp1)), h - 1 - 30);
        EXPECT_EQ(SHORT(SHORT1FROMMP(m.mp2)), c.delta);
    }
}

// The second press of a double click is WM_BUTTONxDBLCLK, by Qt's interval and distance; a press
// later or farther than those is a press again. Releases stay releases.
TEST_F(InputTest, DoubleClicksComeAsTheirOwnMessage) {
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const int h = widget->height();
    struct Case {
        const char* name;
        Qt::MouseButton button;
        int later; // ms from the first press to the second
        int right; // pels from the first press to the second
        std::vector<ULONG> want;
    };
    const Case cases[] = {
        {"quick left",
         Qt::LeftButton,
         1,
         0,
         {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP}},
        {"quick right",
         Qt::RightButton,
         1,
         1,
         {WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON2DBLCLK, WM_BUTTON2UP}},
        {"slow left",
         Qt::LeftButton,
         interval + 1,
         0,
         {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DOWN, WM_BUTTON1UP}},
        {"distant right",
         Qt::RightButton,
         1,
         distance + 5,
         {WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON2DOWN, WM_BUTTON2UP}},
    };
    int time = QTest::lastMouseTimestamp + 10 * interval;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint first(40, 30);
        const QPoint second = first + QPoint(c.right, 0);
        SystemMouse(QEvent::MouseButtonPress, c.button, first, time);
        SystemMouse(QEvent::MouseButtonRelease, c.button, first, time);
        SystemMouse(QEvent::MouseButtonPress, c.button, second, time + c.later);
        SystemMouse(QEvent::MouseButtonRelease, c.button, second, time + c.later);
        time += c.later + 10 * interval; // the next case starts afresh
        std::vector<ULONG> got;
        QMSG m;
        while (NextMouse(&m)) {
            if (m.msg == WM_MOUSEMOVE)
                continue;
            got.push_back(m.msg);
            if (got.size() == 3) {
                EXPECT_EQ(SHORT(SHORT1FROMMP(m.mp1)), second.x());
                EXPECT_EQ(SHORT(SHORT2FROMMP(m.mp1)), h - 1 - second.y());
                EXPECT_EQ(m.hwnd, client);
            }
        }
        EXPECT_EQ(got, c.want);
    }
    QTest::lastMouseTimestamp = time;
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
