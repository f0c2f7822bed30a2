// The window position in the profile under faults, through the whole program: a stored entry
// that is corrupt, truncated or off every screen gives the placement of a first start, and a
// configuration folder that cannot be written loses the position with one clear line.
#include "display/display_state.h"
#include "display/sizing.h"
#include "stress/stress_support.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace stress;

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
    Watchdog watchdog("a program run of the profile test", std::chrono::seconds(120));
    const int status = RunProgram();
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
        {"binary", QByteArray("\x00\xff\x01[Kal\x00eidra]\nWinPos=\x7f\x80", 23)},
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
    const int status =
        RunToFirstRender(&pos, [&] { linesAtClose = DiagLog::Instance().Lines().size(); });
    SetDiagSink(previous);
    EXPECT_EQ(status, 0);
    int mentions = 0;
    const auto lines = DiagLog::Instance().Lines();
    for (size_t k = linesAtClose; k < lines.size(); k++)
        mentions += lines[k].text.find("position") != std::string::npos ? 1 : 0;
    EXPECT_EQ(mentions, 1) << "one line saying the window position was not stored";
    QDir(config).removeRecursively();
}

} // namespace
