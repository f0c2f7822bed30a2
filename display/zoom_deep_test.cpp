// Zooms below double precision and the wheel, driven through the client procedure without a
// window: the drag box and the wheel steps in high precision, the deep engine's bound, and the
// wheel's steps, history entries and stop.
#include "display/display_state.h"
#include "display/main_window.h"
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "panel/history.h"
#include "platform/pm/pm.h"
#include "testing/core/diag_log.h"
#include "worker/render_thread.h"
#include "worker/worker_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

MPARAM Point(int x, int y) {
    return MPFROM2SHORT(static_cast<SHORT>(x), static_cast<SHORT>(y));
}

class DeepZoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        anchor = WinInitialize(0);
        queue = WinCreateMsgQueue(anchor, 0);
        previousSink = SetDiagSink(DiagLog::Sink);
        workerState.renderQueue = queue;
        StartCase();
    }
    // The state of a program whose first render is done: default view, one history entry.
    void StartCase() {
        displayState = {};
        displayState.clientWidth = 640;
        displayState.clientHeight = 640;
        renderState.bufferWidth = 0;
        renderState.bufferHeight = 0;
        renderState.abortRender = 0;
        renderState.imageWidth = 0;
        renderState.imageHeight = 0;
        ResetView(); // 640 x 640, the default view
        ClearHistoryTable();
        ResetHistory();
        PushView();
        RenderRequests();
        DiagLog::Instance().Clear();
    }
    void TearDown() override {
        SetDiagSink(previousSink);
        workerState.renderQueue = NULLHANDLE;
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    }

    void Drag(int x1, int y1, int x2) {
        MainWindowProc(NULLHANDLE, WM_BUTTON1DOWN, Point(x1, y1), MPVOID);
        MainWindowProc(NULLHANDLE, WM_MOUSEMOVE, Point(x2, y1), MPVOID);
        MainWindowProc(NULLHANDLE, WM_BUTTON1UP, Point(x2, y1), MPVOID);
    }
    void Wheel(int x, int y, int delta) {
        MainWindowProc(NULLHANDLE, WM_MOUSEWHEEL, Point(x, y),
                       MPFROM2SHORT(static_cast<SHORT>(delta), 0));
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

    HAB anchor = NULLHANDLE;
    HMQ queue = NULLHANDLE;
    DiagSink previousSink = nullptr;
};

void SetDeepView(const char* xStart, const char* yStart, const char* xRange) {
    DeepView view;
    std::string error;
    ASSERT_TRUE(ParseDeepView(xStart, yStart, xRange, 640, 640, &view, &error)) << error;
    ViewParams nearest;
    DeepViewToDoubles(view, &nearest.xStart, &nearest.yStart, &nearest.xRange);
    ChangeDeepView(view, nearest);
}

// (value - expected) / scale in double, all at 4096 bits.
double Off(mpfr_srcptr value, mpfr_srcptr expected, mpfr_srcptr scale) {
    BigFloat d(4096);
    mpfr_sub(d.get(), value, expected, MPFR_RNDN);
    mpfr_div(d.get(), d.get(), scale, MPFR_RNDN);
    return mpfr_get_d(d.get(), MPFR_RNDN);
}

// Drag boxes of 8 pels around c = i, whose neighbourhood keeps structure at every depth, down
// to an x range near 1e-40: every view holds the target near its centre, and each deep view's
// x range is its predecessor's times 8 / 640 to 30 digits, where doubles give 16.
TEST_F(DeepZoomTest, DragBoxesZoomFarBelowDoublePrecision) {
    BigFloat target(512);
    mpfr_set_ui(target.get(), 0, MPFR_RNDN);
    BigFloat targetY(512);
    mpfr_set_ui(targetY.get(), 1, MPFR_RNDN);
    BigFloat exact(512);
    bool wentDeep = false;
    for (int step = 1; step <= 21; step++) {
        DeepView now;
        CurrentDeepView(&now);
        // The target's pel on the client (y upward), from the view in high precision.
        BigFloat pel(512);
        mpfr_sub(pel.get(), target.get(), now.xStart.get(), MPFR_RNDN);
        mpfr_mul_ui(pel.get(), pel.get(), 640, MPFR_RNDN);
        mpfr_div(pel.get(), pel.get(), now.xRange.get(), MPFR_RNDN);
        const long px = mpfr_get_si(pel.get(), MPFR_RNDD);
        mpfr_sub(pel.get(), targetY.get(), now.yStart.get(), MPFR_RNDN);
        mpfr_mul_ui(pel.get(), pel.get(), 640, MPFR_RNDN);
        mpfr_div(pel.get(), pel.get(), now.xRange.get(), MPFR_RNDN);
        const long py = mpfr_get_si(pel.get(), MPFR_RNDD);
        ASSERT_TRUE(px >= 0 && px < 640 && py >= 0 && py < 640) << "step " << step;
        // Pressed at the box's top-left corner, dragged 8 pels right: the box ends 8 lower.
        Drag(int(px) - 4, int(py) + 4, int(px) + 4);
        EXPECT_EQ(RenderRequests(), 1) << "step " << step;
        EXPECT_EQ(HistoryPos(), step + 1);
        mpfr_mul_ui(exact.get(), now.xRange.get(), 8, MPFR_RNDN);
        mpfr_div_ui(exact.get(), exact.get(), 640, MPFR_RNDN);

        DeepView next;
        CurrentDeepView(&next);
        const bool deep = ViewIsDeep(next, 640, 640);
        wentDeep = wentDeep || deep;
        if (!deep) {
            continue;
        }
        EXPECT_LT(std::fabs(Off(next.xRange.get(), exact.get(), exact.get())), 1e-30)
            << "step " << step;
        // The target lies inside the view, within a pel and a half of its centre.
        const double x = Off(target.get(), next.xStart.get(), next.xRange.get()) * 640;
        const double y = Off(targetY.get(), next.yStart.get(), next.xRange.get()) * 640;
        EXPECT_NEAR(x, 320, 80) << "step " << step;
        EXPECT_NEAR(y, 320, 80) << "step " << step;
        // The doubles the panel shows are the nearest ones.
        EXPECT_EQ(renderState.xRange, mpfr_get_d(next.xRange.get(), MPFR_RNDN));
        EXPECT_EQ(renderState.xStart, mpfr_get_d(next.xStart.get(), MPFR_RNDN));
    }
    EXPECT_TRUE(wentDeep);
    EXPECT_LT(renderState.xRange, 1e-38);
    EXPECT_EQ(DiagLog::Instance().Texts().size(), 21u) << "one corner line a zoom";
}

// Below an x range of 1e-10000 the deep engine has no view: the zoom is refused with one line,
// and the view, the history and the render thread stay as they were.
TEST_F(DeepZoomTest, ZoomBelowTheDeepBoundIsRefused) {
    SetDeepView("-0.75", "0.1", "3e-9998");
    PushView();
    RenderRequests();
    DiagLog::Instance().Clear();
    DeepView before;
    CurrentDeepView(&before);

    Drag(100, 300, 101); // 3e-9998 / 640
    EXPECT_EQ(RenderRequests(), 0);
    EXPECT_EQ(HistoryPos(), 2);
    EXPECT_EQ(displayState.dragState, 0);
    const std::vector<std::string> lines = DiagLog::Instance().Texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "100;300 - 101;299\n");
    EXPECT_EQ(lines[1], "Zoom refused: x range below 1e-10000\n");
    DeepView after;
    CurrentDeepView(&after);
    EXPECT_TRUE(mpfr_equal_p(after.xRange.get(), before.xRange.get()));
    EXPECT_TRUE(mpfr_equal_p(after.xStart.get(), before.xStart.get()));

    Drag(100, 300, 420); // half the range: still above the bound
    EXPECT_EQ(RenderRequests(), 1);
    EXPECT_EQ(HistoryPos(), 3);
    CurrentDeepView(&after);
    BigFloat half(mpfr_get_prec(before.xRange.get()));
    mpfr_div_ui(half.get(), before.xRange.get(), 2, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(after.xRange.get(), half.get()));
}

struct WheelCase {
    const char* name;
    std::vector<int> deltas;
    int stepsIn;
    int stepsOut;
};

// Deltas add up to steps of 120, whatever pieces they come in; each step is a history entry and
// a render, and halves or doubles the x range about the pel under the pointer.
TEST_F(DeepZoomTest, WheelStepsOf120ZoomByTwoAboutThePointer) {
    const WheelCase cases[] = {
        {"one notch away: in", {120}, 1, 0},
        {"one notch towards: out", {-120}, 0, 1},
        {"two notches at once", {240}, 2, 0},
        {"pieces of a touchpad", {40, 40, 30}, 0, 0},
        {"pieces that add up", {40, 40, 40, 50}, 1, 0},
        {"back and forth cancel", {100, -100, 100, -100}, 0, 0},
        {"out then in", {-120, 120}, 1, 1},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        const int px = 123;
        const int py = 456;
        const double rangeBefore = renderState.xRange;
        const double pelWidth = renderState.xRange / 640;
        const double xAt = renderState.xStart + px * pelWidth;
        const double yAt = renderState.yStart + py * pelWidth;
        for (int delta : c.deltas) {
            Wheel(px, py, delta);
        }
        const int steps = c.stepsIn + c.stepsOut;
        EXPECT_EQ(RenderRequests(), steps);
        EXPECT_EQ(HistoryPos(), 1 + steps);
        EXPECT_EQ(renderState.xRange, std::ldexp(rangeBefore, c.stepsOut - c.stepsIn));
        const double pelAfter = renderState.xRange / 640;
        EXPECT_NEAR(renderState.xStart + px * pelAfter, xAt, 1e-14);
        EXPECT_NEAR(renderState.yStart + py * pelAfter, yAt, 1e-14);
        EXPECT_TRUE(DiagLog::Instance().Texts().empty());
    }
}

// Out stops at an x range of 100: from 3.1 five steps reach 99.2, the sixth does nothing.
// During a drag the wheel does nothing either.
TEST_F(DeepZoomTest, WheelOutStopsAtARangeOf100AndWaitsForADrag) {
    for (int i = 0; i < 5; i++) {
        Wheel(320, 320, -120);
    }
    EXPECT_EQ(renderState.xRange, 99.2);
    EXPECT_EQ(HistoryPos(), 6);
    EXPECT_EQ(RenderRequests(), 5);
    Wheel(320, 320, -120);
    Wheel(0, 0, -120);
    EXPECT_EQ(renderState.xRange, 99.2);
    EXPECT_EQ(HistoryPos(), 6);
    EXPECT_EQ(RenderRequests(), 0);
    Wheel(320, 320, 120); // in again from the stop
    EXPECT_EQ(renderState.xRange, 49.6);

    MainWindowProc(NULLHANDLE, WM_BUTTON1DOWN, Point(10, 10), MPVOID);
    Wheel(320, 320, 120);
    EXPECT_EQ(renderState.xRange, 49.6);
    EXPECT_EQ(HistoryPos(), 7);
    MainWindowProc(NULLHANDLE, WM_BUTTON1UP, Point(10, 10), MPVOID);
}

// In a deep view a wheel step halves the x range in high precision and keeps the pointer's
// point to the view's own precision.
TEST_F(DeepZoomTest, WheelInADeepViewWorksInHighPrecision) {
    SetDeepView("-0.74364388703715870475219150611477", "0.13182590420531197049", "3e-40");
    DeepView before;
    CurrentDeepView(&before);
    Wheel(200, 500, 120);
    Wheel(200, 500, -120);
    Wheel(200, 500, 120);
    EXPECT_EQ(RenderRequests(), 3);
    DeepView after;
    CurrentDeepView(&after);
    BigFloat half(mpfr_get_prec(before.xRange.get()));
    mpfr_div_ui(half.get(), before.xRange.get(), 2, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(after.xRange.get(), half.get()));
    // The pel at x 200: before, xStart + 200 * xRange / 640; after, the same point.
    BigFloat a(512), b(512);
    mpfr_mul_ui(a.get(), before.xRange.get(), 200, MPFR_RNDN);
    mpfr_div_ui(a.get(), a.get(), 640, MPFR_RNDN);
    mpfr_add(a.get(), a.get(), before.xStart.get(), MPFR_RNDN);
    mpfr_mul_ui(b.get(), after.xRange.get(), 200, MPFR_RNDN);
    mpfr_div_ui(b.get(), b.get(), 640, MPFR_RNDN);
    mpfr_add(b.get(), b.get(), after.xStart.get(), MPFR_RNDN);
    EXPECT_LT(std::fabs(Off(a.get(), b.get(), after.xRange.get())), 1e-12);
}

} // namespace
