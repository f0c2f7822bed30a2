// What fuzzing the profile found: a file with zero bytes and lines that are no INI (here a
// section name cut short) is no profile, and it is left as it is; a profile of odd but valid
// lines takes the next position and keeps every other line.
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

TEST_F(MalformedProfile, ZeroBytesMakeItNoProfileThatIsKept) {
    QFile file(dir.path() + "/vortexa/profile.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_FALSE(WinStoreWindowPos("Kaleidra", "WinPos", frame));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MalformedProfile, StoreKeepsEveryOtherLine) {
    // A byte-order mark, line ends of another system, comments and other sections.
    const QByteArray others =
        "\xEF\xBB\xBF[Kaleidra]\r\n; kept by hand\r\nWinPos=099 200 320 480\r\n"
        "Next=1\r\n[Other]\nkey = \"quoted, with \\x01\"\n";
    QFile file(dir.path() + "/vortexa/profile.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(others);
    file.close();
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_EQ(Pos().x, 99);
    EXPECT_EQ(Pos().cx, 320);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 30, 40, 300, 200, SWP_MOVE | SWP_SIZE));
    EXPECT_TRUE(WinStoreWindowPos("Kaleidra", "WinPos", frame));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    const qsizetype at = after.indexOf("WinPos=30 40 300 200 ");
    ASSERT_GE(at, 0) << after.data();
    EXPECT_EQ(after.left(at), others.left(others.indexOf("WinPos=")));
    EXPECT_EQ(after.mid(after.indexOf('\n', at) - 1),
              QByteArray("\r\nNext=1\r\n[Other]\nkey = \"quoted, with \\x01\"\n"));
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 200, 150, SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    const SWP swp = Pos();
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_EQ(swp.cy, 200);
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
