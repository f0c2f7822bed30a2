// The drag-box zoom and the right button, driven through the client procedure without a
// window: the arithmetic, the state machine and the mended faults (no movement, no width, no
// client area).
#include "display/display_state.h"
#include "display/main_window.h"
#include "display/zoom.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "palette/random.h"
#include "panel/history.h"
#include "platform/pm/pm.h"
#include "testing/core/diag_log.h"
#include "worker/render_thread.h"
#include "worker/worker_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

enum class Ev { Press, Move, Release, RightClick };
struct Event {
    Ev what;
    int x;
    int y;
};

MPARAM Point(int x, int y) {
    return MPFROM2SHORT(static_cast<SHORT>(x), static_cast<SHORT>(y));
}

class ZoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        anchor = WinInitialize(0);
        queue = WinCreateMsgQueue(anchor, 0);
        previousSink = SetDiagSink(DiagLog::Sink);
        StartCase();
    }
    void TearDown() override {
        SetDiagSink(previousSink);
        workerState.renderQueue = NULLHANDLE;
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    }

    // The state of a program whose first render is done: default view, one history entry.
    void StartCase() {
        // Requests land in this thread's own queue, where the test can count them.
        workerState.renderQueue = queue;
        displayState.mainClient = NULLHANDLE;
        displayState.clientPS = NULLHANDLE;
        workerState.diveInstance = 0;
        displayState.controlPanel = NULLHANDLE;
        displayState.dragState = 0;
        displayState.firstBox = 0;
        displayState.selBox = SelectionBox{0, 0, 0, 0};
        renderState.abortRender = 0;
        paletteState.colorSeed = 4;
        renderState.imageWidth = 0;
        renderState.imageHeight = 0;
        ResetView(); // 640 x 640, the default view
        ResetHistory();
        PushView();
        RenderRequests();
        DiagLog::Instance().Clear();
    }

    void SetSizes(int clientWidth, int clientHeight, int imageWidth, int imageHeight) {
        displayState.clientWidth = clientWidth;
        displayState.clientHeight = clientHeight;
        renderState.imageWidth = imageWidth;
        renderState.imageHeight = imageHeight;
    }

    void Run(const std::vector<Event>& events) {
        for (const Event& e : events) {
            switch (e.what) {
            case Ev::Press:
                MainWindowProc(NULLHANDLE, WM_BUTTON1DOWN, Point(e.x, e.y), MPVOID);
                break;
            case Ev::Move:
                MainWindowProc(NULLHANDLE, WM_MOUSEMOVE, Point(e.x, e.y), MPVOID);
                break;
            case Ev::Release:
                MainWindowProc(NULLHANDLE, WM_BUTTON1UP, Point(e.x, e.y), MPVOID);
                break;
            case Ev::RightClick:
                MainWindowProc(NULLHANDLE, WM_BUTTON2DOWN, Point(e.x, e.y), MPVOID);
                break;
            }
        }
    }

    int RenderRequests() {
        int count = 0;
        QMSG msg;
        while (WinPeekMsg(anchor, &msg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            if (msg.msg == UM_RENDER)
                ++count;
        }
        return count;
    }

    std::vector<std::string> SelectionLines() {
        std::vector<std::string> out;
        for (const std::string& line : DiagLog::Instance().Texts()) {
            if (line.find(" - ") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }

    HAB anchor = NULLHANDLE;
    HMQ queue = NULLHANDLE;
    DiagSink previousSink = nullptr;
};

struct ZoomCase {
    const char* name;
    int clientWidth, clientHeight;
    std::vector<Event> events;
    const char* line; // the selection line, or nullptr when the release must not zoom
    SelectionBox box; // selBox after the events
};

// Zooms on a 640 x 480 client over a 640 x 480 image unless a case says otherwise.
// clang-format off
const ZoomCase kZoomCases[] = {
    {"drag right of the press draws below it", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 420, 123}, {Ev::Release, 420, 123}},
     "100;400 - 420;160\n", {100, 160, 420, 400}},
    {"drag left of the press draws above it", 640, 480,
     {{Ev::Press, 420, 160}, {Ev::Move, 100, 5}, {Ev::Release, 100, 5}},
     "420;160 - 100;400\n", {100, 160, 420, 400}},
    {"pointer height is ignored", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::Move, 420, 479}, {Ev::Release, 420, 479}},
     "100;400 - 420;160\n", {100, 160, 420, 400}},
    {"a second press during a drag changes nothing", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Press, 300, 50}, {Ev::Move, 420, 0}, {Ev::Release, 0, 0}},
     "100;400 - 420;160\n", {100, 160, 420, 400}},
    {"release outside the client still zooms", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 740, -30}, {Ev::Release, 740, -30}},
     "100;400 - 740;-80\n", {100, -80, 740, 400}},
    {"negative pointer coordinates keep their sign", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, -60, 0}, {Ev::Release, -60, 0}},
     "100;400 - -60;520\n", {-60, 400, 100, 520}},
    {"the box height truncates toward zero", 640, 481,
     {{Ev::Press, 100, 100}, {Ev::Move, 99, 0}, {Ev::Release, 99, 0}},
     "100;100 - 99;100\n", {99, 100, 100, 100}},
    {"a right click during a drag keeps the drag", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::RightClick, 5, 5}, {Ev::Release, 0, 0}},
     "100;400 - 420;160\n", {100, 160, 420, 400}},
    {"press and release without a move does not zoom", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Release, 100, 400}},
     nullptr, {100, 400, 100, 400}},
    {"a box of no width does not zoom", 640, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 300, 0}, {Ev::Move, 100, 0}, {Ev::Release, 100, 0}},
     nullptr, {100, 400, 100, 400}},
    {"a release without a drag changes nothing", 640, 480,
     {{Ev::Move, 300, 0}, {Ev::Release, 300, 0}},
     nullptr, {0, 0, 0, 0}},
    {"a client of no width ignores the drag", 0, 480,
     {{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::Release, 420, 0}},
     nullptr, {100, 400, 100, 400}},
    {"a client of no height ignores the drag", 640, 0,
     {{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::Release, 420, 0}},
     nullptr, {100, 400, 100, 400}},
};
// clang-format on

TEST_F(ZoomTest, DragSequences) {
    for (const ZoomCase& c : kZoomCases) {
        SCOPED_TRACE(c.name);
        StartCase();
        SetSizes(c.clientWidth, c.clientHeight, 640, 480);
        const ViewParams before{renderState.xStart, renderState.yStart, renderState.xRange};
        Run(c.events);

        EXPECT_EQ(displayState.dragState, 0);
        EXPECT_EQ(displayState.selBox.x1, c.box.x1);
        EXPECT_EQ(displayState.selBox.y1, c.box.y1);
        EXPECT_EQ(displayState.selBox.x2, c.box.x2);
        EXPECT_EQ(displayState.selBox.y2, c.box.y2);
        if (c.line == nullptr) {
            EXPECT_TRUE(SelectionLines().empty());
            EXPECT_EQ(renderState.xStart, before.xStart);
            EXPECT_EQ(renderState.yStart, before.yStart);
            EXPECT_EQ(renderState.xRange, before.xRange);
            EXPECT_EQ(HistoryPos(), 1);
            EXPECT_EQ(renderState.abortRender.load(), 0);
            EXPECT_EQ(RenderRequests(), 0);
        } else {
            EXPECT_EQ(SelectionLines(), std::vector<std::string>{c.line});
            // The ordered box: its left edge, bottom edge and width become the new view.
            const SelectionBox& b = c.box;
            const double cw = c.clientWidth;
            const double ch = c.clientHeight;
            EXPECT_EQ(renderState.xStart, before.xStart + b.x1 * (before.xRange / cw));
            EXPECT_EQ(renderState.yStart,
                      before.yStart + b.y1 * (((480.0 / 640.0) * before.xRange) / ch));
            EXPECT_EQ(renderState.xRange, ((b.x2 - b.x1) * before.xRange) / cw);
            EXPECT_EQ(HistoryPos(), 2);
            EXPECT_EQ(HistoryEntry(1).xStart, renderState.xStart);
            EXPECT_EQ(HistoryEntry(1).yStart, renderState.yStart);
            EXPECT_EQ(HistoryEntry(1).xRange, renderState.xRange);
            EXPECT_EQ(renderState.abortRender.load(), 1);
            EXPECT_EQ(RenderRequests(), 1);
        }
    }
}

// The worked example: on a 640 x 480 client the box from x 100 to 420 halves the x range, and
// its bottom edge at y 160 becomes the first row.
TEST_F(ZoomTest, HalfWidthBoxHalvesTheRange) {
    SetSizes(640, 480, 640, 480);
    renderState.xStart = -2.0;
    renderState.yStart = -1.0;
    renderState.xRange = 4.0;
    Run({{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::Release, 420, 0}});
    EXPECT_EQ(renderState.xRange, 2.0);
    EXPECT_EQ(renderState.xStart, -2.0 + 100 * (4.0 / 640.0));
    EXPECT_EQ(renderState.yStart, -1.0 + 160 * ((0.75 * 4.0) / 480.0));
}

// After the engine refused a new size (the width 0 here) the image on screen is the previous
// one; a box drawn on it zooms by its proportions instead of dividing by the refused width.
TEST_F(ZoomTest, ZoomWorksOnTheShownImageAfterARefusedSize) {
    SetSizes(640, 480, 0, 480);
    renderState.bufferWidth = 640;
    renderState.bufferHeight = 480;
    const ViewParams before{renderState.xStart, renderState.yStart, renderState.xRange};
    Run({{Ev::Press, 100, 400}, {Ev::Move, 420, 0}, {Ev::Release, 420, 0}});
    renderState.bufferWidth = 0;
    renderState.bufferHeight = 0;
    EXPECT_EQ(SelectionLines(), std::vector<std::string>{"100;400 - 420;160\n"});
    EXPECT_EQ(renderState.xRange, before.xRange / 2);
    EXPECT_EQ(renderState.yStart, before.yStart + 160 * ((0.75 * before.xRange) / 480.0));
    EXPECT_EQ(RenderRequests(), 1);
}

// The right button moves to the next seed and shows the same image in that seed's colours; it
// asks for no render.
TEST_F(ZoomTest, RightClickRecoloursWithoutRendering) {
    SetSizes(640, 640, 640, 640);
    SeedRandom(4);
    GeneratePalette();
    uint32_t before[256];
    std::memcpy(before, paletteState.palette, sizeof before);

    Run({{Ev::RightClick, 10, 10}});
    EXPECT_EQ(paletteState.colorSeed, 5);
    uint32_t after[256];
    std::memcpy(after, paletteState.palette, sizeof after);
    EXPECT_NE(std::memcmp(before, after, sizeof before), 0);
    // The same build from the same starting palette gives the same colours.
    std::memcpy(paletteState.palette, before, sizeof before);
    SeedColors(5);
    EXPECT_EQ(std::memcmp(paletteState.palette, after, sizeof after), 0);

    ASSERT_EQ(DiagLog::Instance().Texts().size(), 1u);
    EXPECT_EQ(DiagLog::Instance().Texts()[0].rfind("DiveBlitImage 0x", 0), 0u)
        << DiagLog::Instance().Texts()[0];
    EXPECT_EQ(RenderRequests(), 0);
    EXPECT_EQ(renderState.abortRender.load(), 0);
    EXPECT_EQ(HistoryPos(), 1);

    Run({{Ev::RightClick, 10, 10}});
    EXPECT_EQ(paletteState.colorSeed, 6);
}

} // namespace
