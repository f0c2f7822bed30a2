// What the profile's name may lead to, and its lock: a regular file of the user is read and
// replaced (through a link, which stays); anything else is left exactly as it was, with one
// line on standard error; a lock is waited for briefly, taken over when left over, and a live
// holder makes the store give up at once instead of freezing the close.
#include "platform/pm/pm.h"
#include "platform/pm/qt/profile_lock.h"
#include "testing/core/watchdog.h"
#include "testing/gui/files.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <utime.h>

namespace {

using vortexa::testing::EntryAt;

const QByteArray kStored = "[Kaleidra]\nWinPos=120 80 300 220 0 0 0 0\n";

class ProfileKinds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestProfileKinds", WinDefWindowProc, 0, 0));
        ULONG fcf = 0x1C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestProfileKinds", "p", 0, NULLHANDLE,
                                   0, &client);
        ASSERT_NE(frame, NULLHANDLE);
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        unsetenv("XDG_CONFIG_HOME");
    }
    // A fresh folder per case, so each case's target is new to the process.
    QString Config(const char* name) {
        const QString config = dir.path() + "/" + name;
        setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
        EXPECT_TRUE(QDir().mkpath(config + "/vortexa"));
        return config + "/vortexa/profile.ini";
    }
    void Place(LONG x, LONG y) {
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, x, y, 250, 180, SWP_MOVE | SWP_SIZE));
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

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool Link(const QString& to, const QString& at) {
    return symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

TEST_F(ProfileKinds, OnlyARegularFileOfTheUserIsReadAndReplaced) {
    static const char elf[] = "\x7f"
                              "ELF\x02\x01\x01\x00\x00\x00\n[Kaleidra]\nWinPos=120 80 300 220\n";
    const QByteArray binary(elf, sizeof elf - 1);
    const struct Case {
        const char* name;
        // Makes the profile at p; the text is why the case cannot be made here, or empty.
        std::function<std::string(const QString& p)> make;
        bool used; // read at start, replaced at close; otherwise left exactly as it was
        QString target = {};
    } cases[] = {
        {"link to a regular file",
         [](const QString& p) {
             QDir().mkpath(QFileInfo(p).path() + "/../dotfiles");
             Write(QFileInfo(p).path() + "/../dotfiles/profile.ini", kStored);
             chmod(QFile::encodeName(QFileInfo(p).path() + "/../dotfiles/profile.ini"), 0640);
             Link("../dotfiles/profile.ini", p);
             return std::string();
         },
         true, "/../dotfiles/profile.ini"},
        {"chain of links",
         [](const QString& p) {
             Write(p + ".real", kStored);
             Link("profile.ini.real", p + ".middle");
             Link(p + ".middle", p);
             return std::string();
         },
         true, "/profile.ini.real"},
        {"link to a device",
         [](const QString& p) {
             // As root a node of our own, which a faulty close would replace; the system's
             // own /dev/null otherwise, which no user can replace.
             if (geteuid() == 0)
                 mknod(QFile::encodeName(p + ".dev"), S_IFCHR | 0666, makedev(1, 3));
             Link(geteuid() == 0 ? p + ".dev" : QStringLiteral("/dev/null"), p);
             return std::string();
         },
         false},
        {"link to itself",
         [](const QString& p) {
             Link("profile.ini", p);
             return std::string();
         },
         false},
        {"folder",
         [](const QString& p) {
             QDir().mkpath(p);
             return std::string();
         },
         false},
        {"another user's file",
         [](const QString& p) {
             if (geteuid() != 0)
                 return std::string("needs root to give a file to another user");
             Write(p, kStored);
             chown(QFile::encodeName(p), 65534, 65534);
             return std::string();
         },
         false},
        {"binary",
         [&](const QString& p) {
             Write(p, binary);
             return std::string();
         },
         false},
        {"other text",
         [](const QString& p) {
             Write(p, "milk\neggs\n[Kaleidra]\nWinPos=120 80 300 220\n");
             return std::string();
         },
         false},
        // Last: before, a FIFO hung the test here.
        {"FIFO",
         [](const QString& p) {
             mkfifo(QFile::encodeName(p), 0600);
             return std::string();
         },
         false},
        {"link to a FIFO",
         [](const QString& p) {
             mkfifo(QFile::encodeName(p + ".fifo"), 0600);
             Link("profile.ini.fifo", p);
             return std::string();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Config(c.name);
        if (const std::string why = c.make(p); !why.empty()) {
            std::printf("[  SKIPPED ] case \"%s\": %s\n", c.name, why.c_str());
            continue;
        }
        const QString folder = QFileInfo(p).path();
        const auto before = EntryAt(p);
        const auto targetBefore = EntryAt(folder + c.target);
        vortexa::testing::StderrCapture capture;
        BOOL restored, stored;
        {
            vortexa::testing::Watchdog dog(std::string("the profile case ") + c.name,
                                           std::chrono::seconds(10));
            Place(10, 20);
            restored = WinRestoreWindowPos("Kaleidra", "WinPos", frame);
            Place(30, 40);
            stored = WinStoreWindowPos("Kaleidra", "WinPos", frame);
        }
        const auto lines = capture.Lines();
        EXPECT_EQ(EntryAt(p), before) << "the name itself stays what it was";
        if (c.used) {
            EXPECT_TRUE(restored);
            EXPECT_TRUE(stored);
            EXPECT_TRUE(lines.empty());
            const auto target = EntryAt(folder + c.target);
            EXPECT_TRUE(S_ISREG(target.mode));
            EXPECT_EQ(target.mode, targetBefore.mode) << "permission bits kept";
            EXPECT_TRUE(target.content.contains("WinPos=30 40 250 180")) << target.content.data();
            Place(0, 0);
            EXPECT_TRUE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
            EXPECT_EQ(Pos().x, 30);
        } else {
            EXPECT_FALSE(restored);
            EXPECT_FALSE(stored);
            EXPECT_EQ(Pos().x, 30) << "nothing restored";
            EXPECT_EQ(lines.size(), 1u) << "one line says why";
            if (!lines.empty()) {
                EXPECT_NE(lines[0].find("profile"), std::string::npos) << lines[0];
            }
            for (const char* other : {".dev", ".fifo"}) {
                if (QFileInfo::exists(p + other)) {
                    EXPECT_FALSE(S_ISREG(EntryAt(p + other).mode)) << other;
                }
            }
        }
    }
}

// A link that leads nowhere yet (a dotfile manager's, before its first write): nothing is
// restored, and the close creates the target and keeps the link.
TEST_F(ProfileKinds, DanglingLinkGetsItsTargetCreated) {
    const QString p = Config("dangling");
    ASSERT_TRUE(Link("profile.ini.kept", p));
    vortexa::testing::StderrCapture capture;
    EXPECT_FALSE(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
    Place(30, 40);
    EXPECT_TRUE(WinStoreWindowPos("Kaleidra", "WinPos", frame));
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_TRUE(QFileInfo(p).isSymLink());
    const auto target = EntryAt(p + ".kept");
    EXPECT_TRUE(target.content.startsWith("[Kaleidra]\nWinPos=30 40 250 180 "))
        << target.content.data();
}

// Every lock a close may meet beside the profile. A left-over lock is taken over and removed
// with ours; a live one is waited for about a second, then the store gives up with one line and
// leaves lock and profile as they were.
TEST_F(ProfileKinds, LocksAreWaitedForBrieflyAndTakenOverWhenLeftOver) {
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string here(host);
    // A lock names the program as well: a pid that runs another program now holds nothing.
    const QString parent = QFileInfo(QString("/proc/%1/exe").arg(getppid())).symLinkTarget();
    const std::string live =
        std::to_string(getppid()) + "\n" + QFileInfo(parent).fileName().toStdString() + "\n";
    const struct Case {
        const char* name;
        std::string lock;
        int ageSeconds;
        bool stored;
        bool folder = false;
    } cases[] = {
        {"empty", "", 0, true},
        {"garbled", "\x01\x02 not a pid\n\n", 0, true},
        {"a process gone on this host", std::to_string(dead) + "\nvortexa\n" + here + "\n", 0,
         true},
        {"another host, long ago", "4242\nvortexa\nelsewhere.example\n", 600, true},
        {"a pid that runs another program now",
         std::to_string(getppid()) + "\nvortexa-gone\n" + here + "\n", 0, true},
        {"a live process on this host", live + here + "\n", 0, false},
        {"another host, now", "4242\nvortexa\nelsewhere.example\n", 0, false},
        {"a folder in its place", "", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Config(c.name);
        ASSERT_TRUE(Write(p, kStored));
        const QString lock = p + ".lock";
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        } else {
            ASSERT_TRUE(Write(lock, QByteArray::fromStdString(c.lock)));
            const time_t then = std::time(nullptr) - c.ageSeconds;
            const utimbuf times{then, then};
            ASSERT_EQ(utime(QFile::encodeName(lock).constData(), &times), 0);
        }
        const auto lockBefore = EntryAt(lock);
        vortexa::testing::StderrCapture capture;
        Place(30, 40);
        BOOL stored;
        {
            // Closing took 32 s here once, with both windows frozen.
            vortexa::testing::Watchdog dog(std::string("a store behind a lock: ") + c.name,
                                           std::chrono::seconds(10));
            stored = WinStoreWindowPos("Kaleidra", "WinPos", frame);
        }
        const auto lines = capture.Lines();
        if (c.stored) {
            EXPECT_TRUE(stored);
            EXPECT_TRUE(lines.empty());
            EXPECT_FALSE(EntryAt(lock).exists) << "the left-over lock is gone, and ours";
            EXPECT_TRUE(EntryAt(p).content.contains("WinPos=30 40 250 180"));
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(lines.size(), 1u) << "one line says the store was skipped";
            if (!lines.empty()) {
                EXPECT_NE(lines[0].find("not stored"), std::string::npos) << lines[0];
            }
            EXPECT_EQ(EntryAt(lock), lockBefore) << "someone else's lock is left alone";
            EXPECT_EQ(EntryAt(p).content, kStored);
        }
    }
}

// Earlier versions lock the profile with the INI writer's own lock file: each side sees the
// other's lock as held while it is, so the two never write the profile at once.
TEST_F(ProfileKinds, LockExcludesTheIniWritersOwnLock) {
    const QString lock = Config("interplay") + ".lock";
    {
        pm::qt::profile::ProfileLock ours(QFile::encodeName(lock).toStdString());
        ASSERT_EQ(ours.outcome(), pm::qt::profile::ProfileLock::Outcome::Taken);
        QLockFile theirs(lock);
        EXPECT_FALSE(theirs.tryLock(0));
    }
    QLockFile theirs(lock);
    ASSERT_TRUE(theirs.tryLock(0));
    vortexa::testing::Watchdog dog("a store behind the INI writer's lock",
                                   std::chrono::seconds(10));
    pm::qt::profile::ProfileLock ours(QFile::encodeName(lock).toStdString());
    EXPECT_EQ(ours.outcome(), pm::qt::profile::ProfileLock::Outcome::Held);
    theirs.unlock();
    pm::qt::profile::ProfileLock again(QFile::encodeName(lock).toStdString());
    EXPECT_EQ(again.outcome(), pm::qt::profile::ProfileLock::Outcome::Taken);
}

} // namespace
