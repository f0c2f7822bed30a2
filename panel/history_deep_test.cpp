// The view history with views below double precision: each entry keeps its view in high
// precision, and the forward chain ends only at an unwritten entry, also where an x range's
// nearest double is 0.
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "panel/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Texts {
    const char* xStart;
    const char* yStart;
    const char* xRange;
};

// Down to x ranges whose nearest doubles are subnormal or 0.
const Texts kDeep[] = {
    {"-0.74364388703715870475219150611477", "0.13182590420531197049965", "2.5e-22"},
    {"-0.7436438870371587047521915061147700000000000000000000000000000000000000000001",
     "0.1318259042053119704996500000000000000000000000000000000000000000000000000002", "3e-320"},
    {"-0.743643887037158704752191506114770000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000001",
     "0.13182590420531197049965", "1e-330"},
    {"0", "1", "7e-2000"},
};

DeepView Parse(const Texts& t) {
    DeepView view;
    std::string error;
    EXPECT_TRUE(ParseDeepView(t.xStart, t.yStart, t.xRange, 640, 640, &view, &error)) << error;
    return view;
}

void MakeCurrent(const DeepView& view) {
    ViewParams nearest;
    DeepViewToDoubles(view, &nearest.xStart, &nearest.yStart, &nearest.xRange);
    ChangeDeepView(view, nearest);
}

void ExpectCurrentIs(const DeepView& want) {
    DeepView now;
    ViewParams doubles;
    ASSERT_TRUE(HeldDeepView(&now, &doubles));
    EXPECT_TRUE(mpfr_equal_p(now.xStart.get(), want.xStart.get()));
    EXPECT_TRUE(mpfr_equal_p(now.yStart.get(), want.yStart.get()));
    EXPECT_TRUE(mpfr_equal_p(now.xRange.get(), want.xRange.get()));
    EXPECT_EQ(mpfr_get_prec(now.xStart.get()), mpfr_get_prec(want.xStart.get()));
    EXPECT_EQ(doubles.xRange, mpfr_get_d(want.xRange.get(), MPFR_RNDN));
}

TEST(DeepHistory, EntriesComeBackInFullAndTheChainRunsBelowDoubleRange) {
    ClearHistoryTable();
    ResetHistory();
    ResetView();
    PushView();
    std::vector<DeepView> views;
    for (const Texts& t : kDeep) {
        views.push_back(Parse(t));
        MakeCurrent(views.back());
        PushView();
    }
    const int last = int(views.size());
    ASSERT_EQ(HistoryPos(), last + 1);
    EXPECT_EQ(HistoryEntry(3).xRange, 0.0); // 1e-330: its nearest double

    // Back to the start-up view, which was stored as doubles alone.
    for (int i = last - 2; i >= 0; i--) {
        ASSERT_TRUE(HistoryBack());
        ExpectCurrentIs(views[i]);
    }
    ASSERT_TRUE(HistoryBack());
    DeepView stored;
    EXPECT_FALSE(HistoryDeepEntry(0, &stored));
    EXPECT_EQ(renderState.xRange, 3.1);
    DeepView now;
    ViewParams doubles;
    EXPECT_FALSE(HeldDeepView(&now, &doubles));

    // Forward through every deep entry, the ones whose x range is 0 as a double too.
    for (int i = 0; i < last; i++) {
        ASSERT_TRUE(HistoryForward()) << "entry " << i + 1;
        ExpectCurrentIs(views[i]);
    }
    EXPECT_FALSE(HistoryForward());
    EXPECT_EQ(HistoryPos(), last + 1);

    // A view of doubles alone pushed over the last deep entry holds no high precision, and
    // ends the chain where an unwritten entry follows.
    ASSERT_TRUE(HistoryBack());
    ChangeView({.view = ViewParams{-0.75, -0.125, 0.25}});
    PushView();
    EXPECT_FALSE(HistoryDeepEntry(last, &stored));
    EXPECT_FALSE(HistoryForward());
    ASSERT_TRUE(HistoryBack());
    ExpectCurrentIs(views[last - 2]);
    ASSERT_TRUE(HistoryForward());
    EXPECT_FALSE(HeldDeepView(&now, &doubles));
    EXPECT_EQ(renderState.xRange, 0.25);
}

// With the table full the oldest entry goes, and the high-precision views move with theirs.
TEST(DeepHistory, FullTableShiftsTheDeepViewsWithTheirEntries) {
    ClearHistoryTable();
    ResetHistory();
    const DeepView deep = Parse(kDeep[2]);
    for (int i = 0; i < HISTORY_SIZE + 3; i++) {
        if (i % 2 == 0) {
            MakeCurrent(deep);
        } else {
            ChangeView({.view = ViewParams{-2.0, -1.0, 1.0 + i}});
        }
        PushView();
    }
    EXPECT_EQ(HistoryPos(), HISTORY_SIZE);
    // Entry k now holds push k + 3.
    for (int k = 0; k < HISTORY_SIZE; k++) {
        DeepView stored;
        const bool held = HistoryDeepEntry(k, &stored);
        ASSERT_EQ(held, (k + 3) % 2 == 0) << "entry " << k;
        if (held) {
            EXPECT_TRUE(mpfr_equal_p(stored.xRange.get(), deep.xRange.get()));
        } else {
            EXPECT_EQ(HistoryEntry(k).xRange, 1.0 + k + 3);
        }
    }
}

} // namespace
