// The window position in the profile under faults, through the whole program: a stored entry
// that is corrupt, truncated or off every screen gives the placement of a first start, a
// configuration folder that cannot be written loses the position with one clear line, and a
// profile that is no regular file of the user, or a lock beside it, neither hangs the start
// nor freezes the close.
#include "display/display_state.h"
#include "display/sizing.h"
#include "testing/gui/files.h"
#include "testing/gui/program_driver.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/sysmacros.h>

namespace {

using namespace vortexa::testing;

// Runs the program until its first render is done, calls atIdle, closes it. The frame's
// position at that moment is returned in *pos.
int RunToFirstRender(SWP* pos, const std::function<void()>& atIdle = {}) {
    bool closed = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (closed || displayState.mainFrame == NULLHANDLE || Title() != "Vortexa is idle")
            return;
        closed = true;
        WinQueryWindowPos(displayState.mainFrame, pos);
        if (atIdle)
            atIdle();
        Frame()->close();
    });
    timer.start();
    const int status = RunProgram("a program run of the profile test", std::chrono::seconds(120));
    EXPECT_TRUE(closed) << "the first render never finished";
    return status;
}

void WriteProfile(const QString& config, const QByteArray& bytes) {
    QDir().mkpath(config + QStringLiteral("/vortexa"));
    QFile file(config + QStringLiteral("/vortexa/profile.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(ProfileFaults, BadStoredPositionGivesTheFirstStartPlacement) {
    const QString config = FreshConfigFolder("profile");
    App();
    SWP first{};
    ASSERT_EQ(RunToFirstRender(&first), 0);
    ASSERT_GT(first.cx, 0);

    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"not numbers", "[Kaleidra]\nWinPos=left top wide high\n"},
        {"truncated entry", "[Kaleidra]\nWinPos=100 200 64\n"},
        {"truncated file", QByteArray("[Kaleidra]\nWinPos=100 2", 23)},
        {"off every screen", "[Kaleidra]\nWinPos=90000 -90000 640 480\n"},
        {"no size", "[Kaleidra]\nWinPos=10 10 0 0\n"},
        {"negative size", "[Kaleidra]\nWinPos=10 10 -640 -480\n"},
        {"beyond 32 bits", "[Kaleidra]\nWinPos=10 10 4294967936 480\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfile(config, c.file);
        SWP pos{};
        ASSERT_EQ(RunToFirstRender(&pos), 0);
        EXPECT_EQ(pos.x, first.x);
        EXPECT_EQ(pos.y, first.y);
        EXPECT_EQ(pos.cx, first.cx);
        EXPECT_EQ(pos.cy, first.cy);
        // And the close mended the entry: the next start takes the stored place.
        SWP again{};
        ASSERT_EQ(RunToFirstRender(&again), 0);
        EXPECT_EQ(again.cx, pos.cx);
        EXPECT_EQ(again.cy, pos.cy);
    }
    QDir(config).removeRecursively();
}

// The close says so, once, when it could not store the position: a configuration "folder"
// that is a file cannot take the profile, even for root.
TEST(ProfileFaults, UnwritableConfigurationLosesThePositionWithOneLine) {
    const QString config = FreshConfigFolder("unwritable");
    App();
    QFile blocker(config + QStringLiteral("/vortexa"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DiagLog::Instance().SetMainThread();
    DiagLog::Instance().Clear();
    const DiagSink previous = SetDiagSink(DiagLog::Sink);
    SWP pos{};
    size_t linesAtClose = 0;
    const int status = RunToFirstRender(&pos, [&] { linesAtClose = DiagLog::Instance().Size(); });
    SetDiagSink(previous);
    EXPECT_EQ(status, 0);
    int mentions = 0;
    const auto lines = DiagLog::Instance().Lines();
    for (size_t k = linesAtClose; k < lines.size(); k++)
        mentions += lines[k].text.find("position") != std::string::npos ? 1 : 0;
    EXPECT_EQ(mentions, 1) << "one line saying the window position was not stored";
    QDir(config).removeRecursively();
}

// Each kind of profile through a whole start and close: a start never waits on it, a close
// is done within the watchdog (it took 32 s behind a stale lock), what is not the user's
// regular profile keeps its kind and bytes, and a link to one stays a link.
TEST(ProfileFaults, HostileProfilesNeitherHangNorGetOverwritten) {
    App();
    SWP first{};
    FreshConfigFolder("hostile-first");
    ASSERT_EQ(RunToFirstRender(&first), 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const QString parent = QFileInfo(QString("/proc/%1/exe").arg(getppid())).symLinkTarget();
    const QByteArray liveLock = QByteArray::number(getppid()) + "\n" +
                                QFile::encodeName(QFileInfo(parent).fileName()) + "\n" + host +
                                "\n";
    const struct Case {
        const char* name;
        std::function<void(const QString& profile)> make;
        const char* stored;    // where the position goes, beside the profile; null: nowhere
        const char* line;      // what the one line on standard error says, or null for none
        const char* kept = ""; // a name beside the profile whose kind and bytes must stay
    } cases[] = {
        {"link to a device",
         [](const QString& p) {
             if (geteuid() == 0)
                 mknod(QFile::encodeName(p + ".dev"), S_IFCHR | 0666, makedev(1, 3));
             symlink(geteuid() == 0 ? "profile.ini.dev" : "/dev/null", QFile::encodeName(p));
         },
         nullptr, "device", ".dev"},
        {"binary",
         [](const QString& p) {
             WriteProfile(QFileInfo(p).path() + "/..",
                          QByteArray("\x00\xff\x01[Kal\x00eidra]\nWinPos=\x7f\x80", 23));
         },
         nullptr, "not INI"},
        {"link to a regular file",
         [](const QString& p) {
             WriteProfile(QFileInfo(p).path() + "/..", "[Other]\nkept=1\n");
             QFile::rename(p, p + ".dotfile");
             symlink("profile.ini.dotfile", QFile::encodeName(p));
         },
         ".dotfile", nullptr},
        {"empty lock", [](const QString& p) { QFile(p + ".lock").open(QIODevice::WriteOnly); }, "",
         nullptr},
        {"lock of a live process",
         [&](const QString& p) {
             QFile lock(p + ".lock");
             lock.open(QIODevice::WriteOnly);
             lock.write(liveLock);
         },
         nullptr, "locked", ".lock"},
        // Last: before, a FIFO hung the start here.
        {"FIFO", [](const QString& p) { mkfifo(QFile::encodeName(p), 0600); }, nullptr, "FIFO"},
    };
    DiagLog::Instance().SetMainThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = FreshConfigFolder("hostile");
        QDir().mkpath(config + QStringLiteral("/vortexa"));
        const QString profile = config + QStringLiteral("/vortexa/profile.ini");
        c.make(profile);
        const auto profileBefore = EntryAt(profile);
        const auto keptBefore = EntryAt(profile + c.kept);
        DiagLog::Instance().Clear();
        const DiagSink previous = SetDiagSink(DiagLog::Sink);
        std::optional<Watchdog> closing;
        SWP pos{};
        int status;
        std::vector<std::string> lines;
        {
            StderrCapture capture;
            status = RunToFirstRender(
                &pos, [&] { closing.emplace("the close", std::chrono::seconds(10)); });
            closing.reset();
            lines = capture.Lines();
        }
        SetDiagSink(previous);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(pos.x, first.x) << "the first-start placement";
        EXPECT_EQ(pos.cy, first.cy);
        if (profileBefore.exists) {
            EXPECT_EQ(EntryAt(profile), profileBefore) << "the name keeps what it is";
        }
        const size_t closeLines = DiagLog::Instance().Count("Window position not stored");
        if (c.stored) {
            EXPECT_EQ(closeLines, 0u);
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_NE(StoredWindowPos(config), "") << "stored, through the link where there is one";
            QFile target(profile + c.stored);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_TRUE(target.readAll().contains(QByteArray("WinPos=") +
                                                  QByteArray::number(int(pos.x)) + ' '));
            EXPECT_FALSE(QFileInfo::exists(profile + ".lock"));
        } else {
            EXPECT_EQ(closeLines, 1u) << "the close's own line";
            EXPECT_EQ(EntryAt(profile + c.kept), keptBefore);
            EXPECT_EQ(lines.size(), 1u) << "and one line on standard error";
            if (!lines.empty()) {
                EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
            }
        }
        QDir(config).removeRecursively();
    }
}

} // namespace
