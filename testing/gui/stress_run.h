// Runs the whole program under a sequence of actions while renders run, then asks for one last
// view, which must render completely (the same bytes as a fresh render of it), closes the
// program, which must end and store the window position.
#pragma once

#include "display/display_state.h"
#include "engine/render_job.h"
#include "engine/view.h"
#include "resources/dialog.h"
#include "testing/gui/program_driver.h"
#include "testing/gui/random_actions.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vortexa::testing {

// The last view: a size that no random action asks for, so its job is known when it starts.
constexpr int kFinalWidth = 212;
constexpr int kFinalHeight = 148;

struct Snapshot {
    double xStart = 0, yStart = 0, xRange = 0;
    int32_t maxIter = 0, width = 0, height = 0;
    std::vector<uint8_t> image;
    SWP framePos{};
};

class StressRun {
  public:
    // next() does one action and gives false when there are no more.
    StressRun(RandomActions& actions, std::function<bool()> next)
        : actions_(actions), next_(std::move(next)) {}

    // Called by the timer inside the program's loop; one step at a time.
    void Tick() {
        if (busy_ || finished_)
            return;
        busy_ = true;
        Step();
        busy_ = false;
    }

    bool Failed() const { return !failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    const Snapshot& Final() const { return final_; }
    const std::map<std::string, int>& Counts() const { return actions_.Counts(); }
    unsigned long Done() const { return done_; }

  private:
    enum class Phase { Start, Act, Drain, Final, Close };

    void Fail(std::string why) {
        failure_ = std::move(why);
        finished_ = true;
        WinPostMsg(displayState.mainClient, WM_CLOSE, MPVOID, MPVOID);
    }

    int64_t PhaseMs() const { return phaseClock_.elapsed(); }
    void Enter(Phase phase) {
        static const char* names[] = {"waiting for the first render", "acting",
                                      "waiting for the queued renders", "rendering the last view",
                                      "closing"};
        std::printf("stress: %s took %.1f s\n", names[int(phase_)], phaseClock_.elapsed() / 1000.0);
        std::fflush(stdout);
        phase_ = phase;
        phaseClock_.restart();
    }

    void Step() {
        if (displayState.mainFrame == NULLHANDLE) {
            failure_ = "the program ended on its own";
            finished_ = true;
            return;
        }
        switch (phase_) {
        case Phase::Start:
            if (displayState.controlPanel != NULLHANDLE && Client() != nullptr &&
                Title() == "Vortexa is idle") {
                Enter(Phase::Act);
            } else if (PhaseMs() > 120000) {
                Fail("the first render did not finish");
            }
            return;
        case Phase::Act:
            if (next_()) {
                ++done_;
                return;
            }
            actions_.Settle();
            // Whatever is still queued renders at a small size.
            actions_.CustomSize(64, 48);
            Enter(Phase::Drain);
            lastLines_ = DiagLog::Instance().Size();
            quietClock_.start();
            return;
        case Phase::Drain: {
            // Until the render thread has been quiet for a while: a render done after the last
            // fields are typed would refresh them before "Calc this" reads them.
            const size_t lines = DiagLog::Instance().Size();
            if (lines != lastLines_ || Title() != "Vortexa is idle") {
                lastLines_ = lines;
                quietClock_.restart();
            }
            if (quietClock_.elapsed() >= 500) {
                AskForFinalView();
                Enter(Phase::Final);
            } else if (PhaseMs() > 180000) {
                Fail("the renders queued by the actions never ended");
            }
            return;
        }
        case Phase::Final:
            // The size first: it is set when the job starts, after its "Working..." title, so an
            // idle title read afterwards is that job's end.
            if (renderState.bufferWidth.load() == kFinalWidth &&
                renderState.bufferHeight.load() == kFinalHeight && Title() == "Vortexa is idle") {
                TakeSnapshot();
                Enter(Phase::Close);
                WinQueryWindowPos(displayState.mainFrame, &final_.framePos);
                finished_ = true;
                Frame()->close();
            } else if (PhaseMs() > 10000 && ++finalTries_ < 6) {
                // A late refresh overwrote the typed fields: type them again.
                AskForFinalView();
                phaseClock_.restart();
            } else if (finalTries_ >= 6) {
                Fail("the last view was never rendered");
            }
            return;
        case Phase::Close:
            return;
        }
    }

    void AskForFinalView() {
        actions_.Type(IDE_XSTART, "-0.7453");
        actions_.Type(IDE_YSTART, "0.0953");
        actions_.Type(IDE_XRANGE, "0.0121");
        actions_.Type(IDE_ITERATIONS, "700");
        actions_.Type(IDE_WIDTH, "212");
        actions_.Type(IDE_HEIGHT, "148");
        actions_.Click(IDB_CALC);
    }

    void TakeSnapshot() {
        {
            std::lock_guard<std::mutex> lock(renderState.viewLock);
            final_.xStart = renderState.xStart;
            final_.yStart = renderState.yStart;
            final_.xRange = renderState.xRange;
            final_.maxIter = renderState.maxIter;
            final_.width = renderState.imageWidth;
            final_.height = renderState.imageHeight;
        }
        const size_t bytes = size_t(kFinalWidth) * kFinalHeight;
        final_.image.assign(renderState.imageBuffer, renderState.imageBuffer + bytes);
    }

    RandomActions& actions_;
    std::function<bool()> next_;
    unsigned long done_ = 0;
    Phase phase_ = Phase::Start;
    QElapsedTimer phaseClock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    QElapsedTimer quietClock_;
    size_t lastLines_ = 0;
    int finalTries_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    std::string failure_;
    Snapshot final_;
};

// The whole run with its checks; next() does one action and gives false when there are no
// more. Prints what was done.
inline void RunAndCheck(const char* name, RandomActions& actions, std::function<bool()> next) {
    const QString config = FreshConfigFolder(name);
    App();
    DiagLog::Instance().SetMainThread();
    DiagLog::Instance().Clear();
    const DiagSink previous = SetDiagSink(DiagLog::Sink);

    StressRun run(actions, std::move(next));
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&run] { run.Tick(); });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    const int status = RunProgram(std::string("the stress run ") + name, std::chrono::seconds(280));
    timer.stop();
    SetDiagSink(previous);
    std::printf("stress: %lu actions and the close in %.1f s\n", run.Done(),
                clock.elapsed() / 1000.0);
    for (const auto& [kind, count] : run.Counts())
        std::printf("stress:   %-26s %d\n", kind.c_str(), count);
    size_t served = 0, refused = 0;
    for (const DiagLog::Line& line : DiagLog::Instance().Lines()) {
        served += !line.mainThread && line.text.rfind("DiveBlitImage", 0) == 0 ? 1 : 0;
        refused += line.text.rfind("Render refused", 0) == 0 ? 1 : 0;
    }
    std::printf("stress: %zu requests served by the render thread, %zu renders refused\n", served,
                refused);

    ASSERT_FALSE(run.Failed()) << run.Failure();
    EXPECT_EQ(status, 0);

    // The close stored where the frame was (the value may go on with more numbers).
    const SWP& pos = run.Final().framePos;
    const std::string place = std::to_string(pos.x) + " " + std::to_string(pos.y) + " " +
                              std::to_string(pos.cx) + " " + std::to_string(pos.cy);
    const std::string stored = StoredWindowPos(config);
    EXPECT_TRUE(stored == place || stored.rfind(place + " ", 0) == 0)
        << "stored \"" << stored << "\", the frame was at " << place;

    // The last view as typed, rendered completely: the bytes of a fresh render of it.
    const Snapshot& s = run.Final();
    EXPECT_EQ(s.width, kFinalWidth);
    EXPECT_EQ(s.height, kFinalHeight);
    EXPECT_EQ(s.maxIter, 700);
    EXPECT_EQ(s.xStart, -0.7453);
    ChangeView({ViewParams{s.xStart, s.yStart, s.xRange}, s.maxIter, s.width, s.height});
    RunRenderJob();
    ASSERT_NE(renderState.imageBuffer, nullptr);
    const std::vector<uint8_t> fresh(renderState.imageBuffer,
                                     renderState.imageBuffer + s.image.size());
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
    renderState.bufferWidth = 0;
    renderState.bufferHeight = 0;
    ASSERT_EQ(s.image.size(), fresh.size());
    size_t differ = 0;
    for (size_t k = 0; k < fresh.size(); k++)
        differ += s.image[k] != fresh[k] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "pixels of the last view that differ from a fresh render";
    QDir(config).removeRecursively();
}

} // namespace vortexa::testing
