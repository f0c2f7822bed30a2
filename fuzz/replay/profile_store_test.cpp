// What fuzzing the profile found: a profile with a malformed line (here a section name cut
// short by zero bytes, as a crash during a write leaves it) still gives the stored position at
// start-up and takes the next one at the close.
#include "platform/pm/pm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

namespace {

class MalformedProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "MalformedProfile", WinDefWindowProc, 0, 0);
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "MalformedProfile", "p", 0, NULLHANDLE,
                                   0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/vortexa"));
        QFile file(dir.path() + "/vortexa/profile.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QByteArray("[Kaldirem\0\0\0\0\nW20 240\n[Kaleidra]\nWinPos=099 200 320 480\n", 55));
    }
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
    QTemporaryDir dir;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
};

TEST_F(MalformedProfile, PositionIsRestoredAndStoredAgain) {
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_EQ(Pos().x, 99);
    EXPECT_EQ(Pos().cx, 320);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 30, 40, 300, 200, SWP_MOVE | SWP_SIZE));
    WinStoreWindowPos("Kaleidra", "WinPos", frame);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 200, 150, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    const SWP swp = Pos();
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
}

// QSettings' FormatError, left from reading the malformed line, does not mean the value was not
// written: the store answers for the write.
TEST_F(MalformedProfile, StoreAnswersTrueWhenItWrote) {
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_TRUE(WinStoreWindowPos("Kaleidra", "WinPos", frame));
}

// A stored frame far larger than any screen is no place to restore: at 32767 x 32767 its
// backing surface alone would take 4 GB at start-up.
TEST_F(MalformedProfile, HugeStoredFrameIsRefused) {
#ifndef VORTEXA_SANITIZER
    const rlimit limit{rlim_t(8) << 30, rlim_t(8) << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    QFile file(dir.path() + "/vortexa/profile.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Kaleidra]\nWinPos=0 0 32767 32767\n");
    file.close();
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
}

} // namespace
