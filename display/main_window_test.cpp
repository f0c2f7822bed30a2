// The client procedure's rows that need no window, and the DIVE checks at start-up.
#include "display/display_state.h"
#include "display/dive_setup.h"
#include "display/main_window.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "platform/dive/dive_target.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/core/diag_log.h"
#include "worker/worker_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

ULONG QueryScreenDepth() {
    BYTE formats[100];
    DIVE_CAPS caps = {};
    caps.ulStructLen = 56;
    caps.ulFormatLength = sizeof formats;
    caps.pFormatData = formats;
    DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN);
    return caps.ulDepth;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        anchor = WinInitialize(0);
        previousSink = SetDiagSink(DiagLog::Sink);
        DiagLog::Instance().Clear();
        displayState.clientPS = NULLHANDLE;
        workerState.diveInstance = 0;
        workerState.diveBufferNumber = 0;
    }
    void TearDown() override {
        SetDiagSink(previousSink);
        WinTerminate(anchor);
    }
    MRESULT Send(ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
        return MainWindowProc(NULLHANDLE, msg, mp1, mp2);
    }
    HAB anchor = NULLHANDLE;
    DiagSink previousSink = nullptr;
};

// Until the first render has a DIVE buffer the platform fills the background; afterwards the
// background is never erased under the image.
TEST_F(MainWindowTest, EraseBackgroundOnlyWithoutAnImage) {
    EXPECT_EQ(LONGFROMMR(Send(WM_ERASEBACKGROUND)), TRUE);
    EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{"CLS\n"});
    DiagLog::Instance().Clear();
    workerState.diveBufferNumber = 3;
    EXPECT_EQ(LONGFROMMR(Send(WM_ERASEBACKGROUND)), FALSE);
    EXPECT_TRUE(DiagLog::Instance().Texts().empty());
}

// The client size arrives as two unsigned 16-bit halves of the second parameter.
TEST_F(MainWindowTest, SizeTakesBothHalvesUnsigned) {
    struct {
        int cx, cy;
        const char* line;
    } const cases[] = {
        {640, 480, "SIZE: 640x480\n"},
        {0, 0, "SIZE: 0x0\n"},
        {65535, 40000, "SIZE: 65535x40000\n"},
    };
    for (const auto& c : cases) {
        DiagLog::Instance().Clear();
        Send(WM_SIZE, MPVOID, MPFROM2SHORT(c.cx, c.cy));
        EXPECT_EQ(displayState.clientWidth, c.cx);
        EXPECT_EQ(displayState.clientHeight, c.cy);
        EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{c.line});
    }
}

// Visible-region changes: off prints its line and stops blits; on does nothing before the
// presentation space exists.
TEST_F(MainWindowTest, VisibleRegionMessagesBeforeThePresentationSpace) {
    Send(WM_VRNDISABLED);
    EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{"\t\tDISABLED\n"});
    DiagLog::Instance().Clear();
    Send(WM_VRNENABLED);
    EXPECT_TRUE(DiagLog::Instance().Texts().empty());
}

// Each failed check shows its message box and prints its line, and no instance stays open.
TEST_F(MainWindowTest, OpenDiveChecks) {
    std::vector<std::string> boxes;
    PmSetMessageBoxObserver([&boxes](const QString& caption, const QString& text) {
        boxes.push_back((caption + "|" + text).toStdString());
    });
    const std::string caption = "   This program is unable to run.|";

    // Every instance taken: the open itself fails.
    std::vector<HDIVE> taken;
    for (HDIVE h = 0; DiveOpen(&h, FALSE, nullptr) == DIVE_SUCCESS;)
        taken.push_back(h);
    OpenDive();
    EXPECT_EQ(workerState.diveInstance, 0u);
    EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{"DiveOpen error\n"});
    EXPECT_EQ(boxes,
              std::vector<std::string>{caption + "Error: Unable to open an instance of DIVE."});
    for (HDIVE h : taken)
        DiveClose(h);

    // A screen of 16 colours: DIVE is not even opened.
    const ULONG screenDepth = QueryScreenDepth();
    DiagLog::Instance().Clear();
    DiveSetScreenDepth(4);
    OpenDive();
    DiveSetScreenDepth(screenDepth);
    EXPECT_EQ(workerState.diveInstance, 0u);
    EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{"Dive too few colors error\n"});
    EXPECT_EQ(boxes.back(), caption + "Error: Not enough screen colors to run DIVE.  Must be at "
                                      "least 256 colors.");

    // 256 colours are enough, and a successful open prints nothing.
    DiagLog::Instance().Clear();
    DiveSetScreenDepth(8);
    OpenDive();
    DiveSetScreenDepth(screenDepth);
    EXPECT_NE(workerState.diveInstance, 0u);
    EXPECT_TRUE(DiagLog::Instance().Texts().empty());
    EXPECT_EQ(boxes.size(), 2u);
    ReleaseDive();
    EXPECT_EQ(workerState.diveInstance, 0u);
    PmSetMessageBoxObserver({});
}

} // namespace
