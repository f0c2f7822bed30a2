// Main window sizing: the frame's size from the system values, its place at the screen's
// top-left corner, and the one blit that follows.
#include "display/sizing.h"

#include "display/display_state.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "platform/pm/pm.h"
#include "testing/core/diag_log.h"
#include "worker/worker_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

MRESULT SizingClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class SizingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        anchor = WinInitialize(0);
        queue = WinCreateMsgQueue(anchor, 0);
        ASSERT_TRUE(
            WinRegisterClass(anchor, "SizingTestClient", SizingClientProc, CS_SIZEREDRAW, 0));
        ULONG flags = 0x1C3B; // the main frame's flags
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "SizingTestClient", "Sizing", 0,
                                   NULLHANDLE, 0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        displayState.mainFrame = frame;
        displayState.mainClient = client;
        // No DIVE instance: the blit fails with a code of its own, which must be the one printed.
        workerState.diveInstance = 0;
        workerState.diveBufferNumber = 0;
        DiagLog::Instance().Clear();
        previousSink = SetDiagSink(DiagLog::Sink);
    }
    void TearDown() override {
        SetDiagSink(previousSink);
        WinDestroyWindow(frame);
        displayState.mainFrame = displayState.mainClient = NULLHANDLE;
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    }

    HAB anchor = NULLHANDLE;
    HMQ queue = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    DiagSink previousSink = nullptr;
};

TEST_F(SizingTest, FramePlacedTopLeftAroundTheWantedClient) {
    const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    const LONG dlgX = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    const LONG dlgY = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    const LONG title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    ASSERT_GT(screenHeight, 0);
    ASSERT_GT(title, 0);

    // The frame of a 640 x 640 client, as at a first start.
    EXPECT_EQ(FrameWidthFromClient(640), 640 + 2 * dlgX);
    EXPECT_EQ(FrameHeightFromClient(640), 640 + 2 * dlgY + title);

    struct Case {
        const char* name;
        LONG width, height;
    };
    const Case cases[] = {
        {"start-up size", 640, 640},
        {"the size the frame already has", 640, 640},
        {"snap 2:2 of a wide image", 1600, 600},
        {"taller than the screen", 300, screenHeight + 200},
        {"one pel", 1, 1},
        // A frame with nothing inside could not be shown: a client of one pel at least.
        {"no pels", 0, 0},
        {"below zero", -7, 0},
    };
    // Start away from the corner, so that the move shows.
    WinSetWindowPos(frame, HWND_TOP, 37, 41, 200, 150, SWP_MOVE | SWP_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagLog::Instance().Clear();
        ResizeMainWindow(c.width, c.height);

        const LONG width = std::max<LONG>(c.width, 1), height = std::max<LONG>(c.height, 1);
        const LONG cx = width + 2 * dlgX;
        const LONG cy = height + 2 * dlgY + title;
        SWP swp{};
        ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
        EXPECT_EQ(swp.x, 0);
        EXPECT_EQ(swp.y, screenHeight - cy) << "the top edge on the screen's top edge";
        EXPECT_EQ(swp.cx, cx);
        EXPECT_EQ(swp.cy, cy);
        EXPECT_TRUE(swp.fl & SWP_SHOW) << "the frame is shown";
        // Where the dialog-frame and sizing-border values agree, the client is exactly the
        // wanted size.
        if (dlgX == WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) &&
            dlgY == WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER)) {
            SWP inner{};
            ASSERT_TRUE(WinQueryWindowPos(client, &inner));
            EXPECT_EQ(inner.cx, width);
            EXPECT_EQ(inner.cy, height);
        }

        char expected[40];
        std::snprintf(expected, sizeof expected, "DiveBlitImage 0x%04x\n",
                      DiveBlitImage(0, 0, DIVE_BUFFER_SCREEN));
        EXPECT_EQ(DiagLog::Instance().Texts(), std::vector<std::string>{expected});
    }
}

} // namespace
