// Closing the program while a long render runs and more requests wait behind it, many times
// over: every run ends, the running render is abandoned, the queued requests are not served,
// and the window position is stored. The time from the close to the end is printed.
//
// VORTEXA_CLOSE_RUNS changes the number of runs.
#include "display/display_state.h"
#include "resources/dialog.h"
#include "testing/gui/program_driver.h"
#include "testing/gui/random_actions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace vortexa::testing;

// A render far longer than any close may take: the whole set at a high limit and a large size.
constexpr int kLongSide = 1200;
constexpr int kQueued = 3;

struct CloseRun {
    bool closed = false;
    std::string failure;
    size_t linesAtClose = 0;
    QElapsedTimer sinceClose;
};

void Drive(CloseRun* run, RandomActions* actions, int* stage, QElapsedTimer* clock) {
    if (run->closed || displayState.mainFrame == NULLHANDLE)
        return;
    auto fail = [&](const char* why) {
        run->failure = why;
        run->closed = true;
        WinPostMsg(displayState.mainClient, WM_CLOSE, MPVOID, MPVOID);
    };
    if (*stage == 0) {
        if (displayState.controlPanel != NULLHANDLE && Title() == "Vortexa is idle") {
            actions->Type(IDE_ITERATIONS, "30000");
            actions->Type(IDE_WIDTH, QString::number(kLongSide));
            actions->Type(IDE_HEIGHT, QString::number(kLongSide));
            // "Calc this" does not abort, so these wait behind the first.
            for (int k = 0; k <= kQueued; k++)
                actions->Click(IDB_CALC);
            *stage = 1;
            clock->restart();
        } else if (clock->elapsed() > 60000) {
            fail("the first render did not finish");
        }
    } else if (*stage == 1) {
        if (renderState.bufferWidth.load() == kLongSide && Title() == "Working...") {
            run->linesAtClose = DiagLog::Instance().Size();
            run->closed = true;
            run->sinceClose.start();
            Frame()->close();
        } else if (clock->elapsed() > 60000) {
            fail("the long render did not start");
        }
    }
}

TEST(CloseDuringRender, EndsWithoutServingTheQueue) {
    const char* runsText = std::getenv("VORTEXA_CLOSE_RUNS");
    const int runs = runsText != nullptr && *runsText != '\0' ? std::atoi(runsText) : 100;
    const QString config = FreshConfigFolder("close");
    App();
    DiagLog::Instance().SetMainThread();
    const DiagSink previous = SetDiagSink(DiagLog::Sink);
    std::vector<int64_t> closeMs;
    RandomActions actions(1);

    for (int i = 0; i < runs; i++) {
        SCOPED_TRACE("run " + std::to_string(i));
        DiagLog::Instance().Clear();
        QFile::remove(config + QStringLiteral("/vortexa/profile.ini"));
        CloseRun run;
        int stage = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [&] { Drive(&run, &actions, &stage, &clock); });
        timer.start();
        const int status = RunProgram("run " + std::to_string(i) + " of the close test",
                                      std::chrono::seconds(120));
        timer.stop();
        ASSERT_TRUE(run.failure.empty()) << run.failure;
        ASSERT_TRUE(run.closed);
        closeMs.push_back(run.sinceClose.elapsed());
        EXPECT_EQ(status, 0);

        // After the close at most one job starts: a request taken just before the quit came.
        const std::vector<DiagLog::Line> lines = DiagLog::Instance().Lines();
        int started = 0;
        for (size_t k = run.linesAtClose; k < lines.size(); k++)
            started +=
                !lines[k].mainThread && lines[k].text.rfind("DiveAllocImageBuffer", 0) == 0 ? 1 : 0;
        EXPECT_LE(started, 1) << "queued requests were served after the close";
        EXPECT_FALSE(StoredWindowPos(config).empty()) << "no window position stored";
    }
    SetDiagSink(previous);
    QDir(config).removeRecursively();

    std::sort(closeMs.begin(), closeMs.end());
    if (!closeMs.empty())
        std::printf("close during render: %d runs, close to end median %lld ms, longest %lld ms\n",
                    runs, static_cast<long long>(closeMs[closeMs.size() / 2]),
                    static_cast<long long>(closeMs.back()));
}

} // namespace
