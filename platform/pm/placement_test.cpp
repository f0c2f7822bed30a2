// Where frames come back on a 1600 x 1200 screen: stored places too small to show, or with the
// title bar out of the user's reach, and frames asked to be smaller than their decorations.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

namespace {

// Runs before main, so before the first WinInitialize makes the application: one screen of
// 1600 x 1200, as the faults were seen on.
const bool screenSet = vortexa::testing::UseOffscreenScreen(1600, 1200);

class PlacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screenSet);
        ASSERT_TRUE(dir.isValid());
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1600) << "the screen was not set";
        ASSERT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 1200);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestPlace", WinDefWindowProc, 0, 0));
        ULONG fcf = 0x1C3B; // the main window's flags
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestPlace", "p", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(frame, NULLHANDLE);
        // The smallest frame that holds a client of one pel.
        minCx = 1 + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        minCy = 1 + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) +
                WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        unsetenv("XDG_CONFIG_HOME");
    }
    void Store(const QString& value) {
        QSettings settings(dir.path() + "/vortexa/profile.ini", QSettings::IniFormat);
        settings.setValue("Kaleidra/WinPos", value);
    }
    SWP Pos(HWND hwnd) {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }
    QTemporaryDir dir;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    LONG minCx = 0, minCy = 0;
};

// A place too small for the decorations around a client of one pel is no usable place: the
// restore fails and leaves the frame hidden where it was (the program then places it as at a
// first start). One pel more on each side is a place, with a client of one pel.
TEST_F(PlacementTest, AFrameTooSmallForItsDecorationsIsNotRestored) {
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 20, 250, 180, SWP_MOVE | SWP_SIZE));
    const QString tooSmall[] = {
        "100 100 1 1",
        "100 100 1 1 1 20 1 5",
        QString("100 100 %1 %2").arg(minCx - 1).arg(minCy),
        QString("100 100 %1 %2").arg(minCx).arg(minCy - 1),
    };
    for (const QString& value : tooSmall) {
        SCOPED_TRACE(value.toStdString());
        Store(value);
        EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
        SWP swp = Pos(frame);
        EXPECT_EQ(swp.x, 10);
        EXPECT_EQ(swp.y, 20);
        EXPECT_EQ(swp.cx, 250);
        EXPECT_EQ(swp.cy, 180);
        EXPECT_FALSE(PmWidgetOf(frame)->isVisible());
    }
    Store(QString("100 100 %1 %2").arg(minCx).arg(minCy));
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    SWP inside = Pos(client);
    EXPECT_EQ(inside.cx, 1);
    EXPECT_EQ(inside.cy, 1);
}

// Where the title bar is out of reach (its top above the screen, or less than 64 pels of it on
// the screen) the frame moves as little as brings 64 pels of it back; a frame left partly off
// the screen with its title bar in reach comes back exactly where it was. PM's y counts upward:
// the frame's top is y + cy.
TEST_F(PlacementTest, AStoredFrameComesBackWithItsTitleBarInReach) {
    struct Case {
        const char* stored;
        LONG x, y; // where it comes back
    } cases[] = {
        {"100 1190 642 665", 100, 535},          // top 655 pels above the screen's
        {"100 1190 642 665 1 20 1 5", 100, 535}, // the same with decorations stored
        {"100 536 642 665", 100, 535},           // top one pel above
        {"-620 300 642 665", -578, 300},         // 22 pels of it on the screen, on the left
        {"1570 300 642 665", 1536, 300},         // 30 pels of it on the screen, on the right
        {"-600 1190 642 665", -578, 535},        // only its bottom-right corner on the screen
        {"100 535 642 665", 100, 535},           // top on the screen's top
        {"1400 300 642 665", 1400, 300},         // partly off the right edge
        {"-500 300 642 665", -500, 300},         // partly off the left edge
        {"1536 300 642 665", 1536, 300},         // 64 pels of the title bar on the screen
        {"100 -400 642 665", 100, -400},         // partly off the bottom edge
        {"0 -10800 642 12000", 0, -10800},       // taller than the screen, top on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored);
        ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
        SWP swp = Pos(frame);
        EXPECT_EQ(swp.x, c.x);
        EXPECT_EQ(swp.y, c.y);
        EXPECT_TRUE(PmWidgetOf(frame)->isVisible());
    }
    Store("1700 300 642 665"); // wholly off the screen: no place
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
}

// Asked for less than its decorations and a client of one pel, a frame gets that much, grown
// from its top-left corner (the title bar stays where it was asked to be), and stays shown: a
// window without an inside would be unmapped.
TEST_F(PlacementTest, AFrameIsNeverSmallerThanItsDecorationsAndOnePel) {
    const LONG sizes[][2] = {{0, 0}, {1, 1}, {minCx - 1, minCy - 1}, {minCx, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        const LONG top = 1000; // PM: y + cy
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 100, top - size[1], size[0], size[1],
                                    SWP_MOVE | SWP_SIZE | SWP_SHOW));
        QCoreApplication::processEvents();
        SWP swp = Pos(frame);
        EXPECT_EQ(swp.x, 100);
        EXPECT_EQ(swp.y + swp.cy, top);
        EXPECT_EQ(swp.cx, std::max(minCx, size[0]));
        EXPECT_EQ(swp.cy, std::max(minCy, size[1]));
        SWP inside = Pos(client);
        EXPECT_GE(inside.cx, 1);
        EXPECT_GE(inside.cy, 1);
        EXPECT_TRUE(PmWidgetOf(client)->isVisible());
    }
}

} // namespace
