// The view history: the step sequences a user can make, and the full table.
#include "panel/history.h"

#include "engine/demo_views.h"
#include "engine/render_state.h"
#include "palette/random.h"
#include "panel/demo_pick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const ViewParams kDefault = {-2.1, -1.55, 3.1};
const ViewParams kViews[] = {
    kDefault,
    {-1.0, -0.5, 1.0},                                                 // V1
    {-0.75, -0.125, 0.25},                                             // V2
    {-0.7, -0.06, 0.1},                                                // V3
    {-1.2, 0.1, 0.5},                                                  // V4
    {0.2754766809984558, -0.00668639865867614, 1.713895637695312e-05}, // a demo view
    {-0.5, 0.25, 0.0},                                                 // a zoom box of no width
};
enum { V0, V1, V2, V3, V4, DEMO, FLAT };

ViewParams CurrentView() {
    return {renderState.xStart, renderState.yStart, renderState.xRange};
}

void SetView(const ViewParams& v) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.xStart = v.xStart;
    renderState.yStart = v.yStart;
    renderState.xRange = v.xRange;
}

bool SameView(const ViewParams& a, const ViewParams& b) {
    return a.xStart == b.xStart && a.yStart == b.yStart && a.xRange == b.xRange;
}

// A fresh process's history, then start-up: reset, default view, first entry.
void StartUp() {
    ClearHistoryTable();
    SetHistoryPos(12345);
    ResetHistory();
    EXPECT_EQ(HistoryPos(), 0);
    SetView(kDefault);
    PushView();
}

// One user action and what it must give.
enum Op {
    Zoom,    // the view becomes kViews[arg] and is pushed, as a zoom does
    Back,    // "<<"
    Forward, // ">>"
    Restart, // "Restart": default view, historyPos 1, nothing stored
    Demo,    // "Demo": the view changes, nothing stored
};
struct Step {
    Op op;
    int arg;     // view for Zoom and Demo
    bool result; // for Back and Forward
    int view;    // the current view afterwards
    int pos;     // historyPos afterwards
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void RunScenario(const Scenario& s) {
    StartUp();
    // A step never changes the limit or the image size.
    renderState.maxIter = 4096;
    renderState.imageWidth = 800;
    renderState.imageHeight = 600;
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step& step = s.steps[i];
        SCOPED_TRACE(std::string(s.name) + ", step " + std::to_string(i));
        bool result = true;
        switch (step.op) {
        case Zoom:
            SetView(kViews[step.arg]);
            PushView();
            break;
        case Back:
            result = HistoryBack();
            break;
        case Forward:
            result = HistoryForward();
            break;
        case Restart:
            SetView(kDefault);
            SetHistoryPos(1);
            break;
        case Demo:
            SetView(kViews[step.arg]);
            break;
        }
        EXPECT_EQ(result, step.result);
        EXPECT_TRUE(SameView(CurrentView(), kViews[step.view]))
            << "view " << renderState.xStart << " " << renderState.yStart << " "
            << renderState.xRange << ", wanted V" << step.view;
        EXPECT_EQ(HistoryPos(), step.pos);
        EXPECT_EQ(renderState.maxIter, 4096);
        EXPECT_EQ(renderState.imageWidth, 800);
        EXPECT_EQ(renderState.imageHeight, 600);
    }
}

TEST(ViewHistory, StepSequences) {
    const Scenario scenarios[] = {
        {"right after start-up neither step moves",
         {{Back, 0, false, V0, 1}, {Forward, 0, false, V0, 1}}},
        {"back to the start and forward to the end",
         {{Zoom, V1, true, V1, 2},
          {Zoom, V2, true, V2, 3},
          {Back, 0, true, V1, 2},
          {Back, 0, true, V0, 1},
          {Back, 0, false, V0, 1},
          {Forward, 0, true, V1, 2},
          {Forward, 0, true, V2, 3},
          {Forward, 0, false, V2, 3}}},
        {"a zoom after stepping back replaces the next entry only",
         {{Zoom, V1, true, V1, 2},
          {Zoom, V2, true, V2, 3},
          {Zoom, V3, true, V3, 4},
          {Back, 0, true, V2, 3},
          {Back, 0, true, V1, 2},
          {Zoom, V4, true, V4, 3},
          {Forward, 0, true, V3, 4},
          {Forward, 0, false, V3, 4},
          {Back, 0, true, V4, 3},
          {Back, 0, true, V1, 2}}},
        {"restart keeps the entries reachable forward",
         {{Zoom, V1, true, V1, 2},
          {Restart, 0, true, V0, 1},
          {Back, 0, false, V0, 1},
          {Forward, 0, true, V1, 2}}},
        {"restart before any zoom has nothing forward",
         {{Restart, 0, true, V0, 1}, {Forward, 0, false, V0, 1}}},
        {"a demo view is not stored",
         {{Zoom, V1, true, V1, 2},
          {Zoom, V2, true, V2, 3},
          {Demo, DEMO, true, DEMO, 3},
          {Back, 0, true, V1, 2},
          {Forward, 0, true, V2, 3}}},
        {"an entry of no width ends the forward chain",
         {{Zoom, V1, true, V1, 2},
          {Zoom, FLAT, true, FLAT, 3},
          {Zoom, V2, true, V2, 4},
          {Back, 0, true, FLAT, 3},
          {Back, 0, true, V1, 2},
          {Back, 0, true, V0, 1},
          {Forward, 0, true, V1, 2},
          {Forward, 0, false, V1, 2}}},
    };
    for (const Scenario& s : scenarios) {
        RunScenario(s);
    }
}

// Views that tell their place in a long line of zooms.
ViewParams NumberedView(int n) {
    return {-2.0 + n * 1e-3, -1.0 + n * 1e-4, 1.0 / (n + 1)};
}

void ExpectEntry(int index, int n) {
    EXPECT_TRUE(SameView(HistoryEntry(index), NumberedView(n)))
        << "history[" << index << "] should hold zoom " << n;
}

TEST(ViewHistory, FullTableKeepsTheNewestViews) {
    StartUp();
    // The start-up entry and 199 zooms fill the table exactly.
    for (int n = 1; n < HISTORY_SIZE; ++n) {
        SetView(NumberedView(n));
        PushView();
    }
    ASSERT_EQ(HistoryPos(), HISTORY_SIZE);
    EXPECT_TRUE(SameView(HistoryEntry(0), kDefault));
    ExpectEntry(HISTORY_SIZE - 1, HISTORY_SIZE - 1);

    // At the end of the table there is nothing forward, and the view stays.
    EXPECT_FALSE(HistoryForward());
    EXPECT_EQ(HistoryPos(), HISTORY_SIZE);
    EXPECT_TRUE(SameView(CurrentView(), NumberedView(HISTORY_SIZE - 1)));

    // A further 101 zooms each drop the oldest entry.
    const int last = HISTORY_SIZE + 100;
    for (int n = HISTORY_SIZE; n <= last; ++n) {
        SetView(NumberedView(n));
        PushView();
        ASSERT_EQ(HistoryPos(), HISTORY_SIZE) << "after zoom " << n;
    }
    const int oldest = last - (HISTORY_SIZE - 1);
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        ExpectEntry(i, oldest + i);
    }

    // Back through every kept view down to the oldest, then no further.
    for (int n = last - 1; n >= oldest; --n) {
        ASSERT_TRUE(HistoryBack()) << "towards zoom " << n;
        EXPECT_TRUE(SameView(CurrentView(), NumberedView(n)));
    }
    EXPECT_EQ(HistoryPos(), 1);
    EXPECT_FALSE(HistoryBack());

    // And forward again to the newest, where the end of the table stops it.
    for (int n = oldest + 1; n <= last; ++n) {
        ASSERT_TRUE(HistoryForward()) << "towards zoom " << n;
    }
    EXPECT_EQ(HistoryPos(), HISTORY_SIZE);
    EXPECT_TRUE(SameView(CurrentView(), NumberedView(last)));
    EXPECT_FALSE(HistoryForward());
}

TEST(ViewHistory, PositionSetOutOfRangeStaysInsideTheTable) {
    struct Case {
        int32_t pos;
        int32_t posAfterPush;
        int entryWritten;
        bool forward; // from the same position, after the push
    };
    const Case cases[] = {{-3, 1, 0, true},
                          {HISTORY_SIZE + 50, HISTORY_SIZE, HISTORY_SIZE - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("historyPos " + std::to_string(c.pos));
        ClearHistoryTable();
        SetView(kViews[V3]);
        SetHistoryPos(c.pos);
        PushView();
        EXPECT_EQ(HistoryPos(), c.posAfterPush);
        EXPECT_TRUE(SameView(HistoryEntry(c.entryWritten), kViews[V3]));

        SetHistoryPos(c.pos);
        EXPECT_EQ(HistoryForward(), c.forward);
        EXPECT_EQ(HistoryPos(), c.forward ? 1 : c.pos);
    }
}

// "Demo" draws from the main thread's generator: a seed fixes the rows that follow it. The
// rows are spelled out here so that a wrong pick and a wrong table both show.
TEST(DemoPick, RowsAfterSeedsOneAndFour) {
    const struct {
        ViewParams view;
        int32_t maxIter;
    } rows[DEMO_VIEW_COUNT] = {
        {{0.2754766809984558, -0.00668639865867614, 1.713895637695312e-05}, 255},
        {{-1.742595650710226, -0.01083556127709221, 1.466609776801987e-05}, 256},
        {{-0.1831508196967185, 1.091565334097969, 1.916589855067125e-07}, 4096},
        {{-1.954564999875395, -3.139254979471e-07, 6.255873464172364e-07}, 256},
        {{-0.7771211125, 0.1206469625, 0.0067901625}, 256},
        {{-0.6729795732421876, 0.4553761044921875, 0.0056001923828125}, 256},
        {{-0.7427231454648439, 0.1637488348945312, 0.0003174387890625}, 2048},
    };
    // Draws 16838 5758 10113 17515 31051 after seed 1; 1817 24166 10491 3711 15407 after 4.
    const struct {
        uint32_t seed;
        int picks[5];
    } cases[] = {{1, {3, 4, 5, 1, 6}}, {4, {4, 2, 5, 1, 0}}};

    StartUp();
    renderState.imageWidth = 800;
    renderState.imageHeight = 300;
    for (const auto& c : cases) {
        SeedRandom(c.seed);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE("seed " + std::to_string(c.seed) + ", pick " + std::to_string(i));
            const int row = c.picks[i];
            EXPECT_EQ(ChooseDemoView(), row);
            EXPECT_TRUE(SameView(CurrentView(), rows[row].view));
            EXPECT_EQ(renderState.maxIter, rows[row].maxIter);
            // Neither the size nor the history moves.
            EXPECT_EQ(renderState.imageWidth, 800);
            EXPECT_EQ(renderState.imageHeight, 300);
            EXPECT_EQ(HistoryPos(), 1);
            EXPECT_EQ(HistoryEntry(1).xRange, 0.0);
        }
    }
}

} // namespace
