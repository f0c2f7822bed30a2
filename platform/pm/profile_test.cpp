// The profile round trip in a private configuration folder, failed restores that change
// nothing, and message boxes that never block under the offscreen platform.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/core/watchdog.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

namespace {

// Drives the window position store and restore through the public Win calls, then reads the frame
// and the INI file to see what happened. The fixture gives each test its own temporary folder,
// anchor block, message queue and hidden frame, so a value stored by one test can't reach another.
// One test lets the store write the file, while the other writes bad values itself and expects the
// frame to stay put. The message box test stands apart and needs only an anchor block.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestProfile", WinDefWindowProc, 0, 0));
        ULONG fcf = 0x1C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestProfile", "p", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(frame, NULLHANDLE);
    }
    // Runs in the reverse order of SetUp: the frame goes while its queue still exists, and the
    // queue before its anchor block.
    void TearDown() override {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        unsetenv("XDG_CONFIG_HOME");
    }
    SWP Pos() {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(frame, &swp));
        return swp;
    }
    QString IniPath() const { return dir.path() + "/vortexa/profile.ini"; }
    // Deletes the folder when the fixture object is destroyed, which is after TearDown.
    QTemporaryDir dir;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
};

TEST_F(ProfileTest, StoreAndRestoreRoundTrip) {
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame)) << "nothing stored yet";
    EXPECT_FALSE(PmWidgetOf(frame)->isVisible());
    ASSERT_TRUE(
        WinSetWindowPos(frame, HWND_TOP, 120, 80, 300, 220, SWP_MOVE | SWP_SIZE | SWP_SHOW));
    ASSERT_TRUE(WinStoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_TRUE(QFile::exists(IniPath()));
    // Moves, resizes and hides the frame, so a restore that did nothing would fail the checks
    // below.
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 200, 150, SWP_MOVE | SWP_SIZE | SWP_HIDE));

    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    SWP swp = Pos();
    EXPECT_EQ(swp.x, 120);
    EXPECT_EQ(swp.y, 80);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 220);
    EXPECT_TRUE(PmWidgetOf(frame)->isVisible()) << "a restore shows the frame";
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "OtherKey", frame));
    EXPECT_FALSE(WinRestoreWindowPos("Other", "WinPos", frame));
    EXPECT_FALSE(WinStoreWindowPos("Kaleidra", "WinPos", HWND(0xdead)));
}

TEST_F(ProfileTest, MalformedOrOffScreenValuesChangeNothing) {
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 20, 250, 180, SWP_MOVE | SWP_SIZE));
    // Wrong counts, a non-number, a zero or negative width, rectangles far off the screen (x -5000
    // with width 100 ends at -4900), and eight numbers ending in -1 or 9999.
    const char* bad[] = {"",
                         "1 2 3",
                         "1 2 x 4",
                         "10 20 0 100",
                         "10 20 -5 100",
                         "99999 99999 100 100",
                         "-5000 20 100 100",
                         "1 2 3 4 5",
                         "1 2 300 200 4 24 4 -1",
                         "1 2 300 200 4 24 4 9999"};
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        {
            // The inner scope matters: QSettings writes the file at the latest in its destructor,
            // so the value is on disk before the restore reads it.
            QSettings settings(IniPath(), QSettings::IniFormat);
            settings.setValue("Kaleidra/WinPos", QString(value));
        }
        EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
        SWP swp = Pos();
        EXPECT_EQ(swp.x, 10);
        EXPECT_EQ(swp.y, 20);
        EXPECT_EQ(swp.cx, 250);
        EXPECT_EQ(swp.cy, 180);
        EXPECT_FALSE(PmWidgetOf(frame)->isVisible());
    }
}

TEST(MessageBoxTest, OffscreenBoxReportsAndReturnsAtOnce) {
    vortexa::testing::Watchdog dog("message box");
    HAB hab = WinInitialize(0);
    QString seenCaption, seenText;
    // The lambda holds references to the two locals, so it is taken out again before they go out
    // of scope.
    PmSetMessageBoxObserver([&](const QString& caption, const QString& text) {
        seenCaption = caption;
        seenText = text;
    });
    // The text comes before the caption here, while the observer receives the caption first.
    ULONG r =
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Error: Unable to open an instance of DIVE.",
                      "   This program is unable to run.", 0, MB_OK | MB_INFORMATION);
    PmSetMessageBoxObserver({});
    EXPECT_EQ(r, ULONG(MBID_OK));
    EXPECT_EQ(seenCaption, QString("   This program is unable to run."));
    EXPECT_EQ(seenText, QString("Error: Unable to open an instance of DIVE."));
    WinTerminate(hab);
}

} // namespace
