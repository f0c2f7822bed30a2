// A deep view in the panel: the fields show its nearest doubles, and "Calc this" keeps its high
// precision in every field whose text is still the one shown.
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "testing/gui/panel_fixture.h"

#include <string>

using namespace vortexa::testing;

namespace {

using DeepPanelTest = PanelFixture;

const char* const kDeep[3] = {"-0.7436438870371587047521915061147733", "0.1318259042053119704997",
                              "3e-25"};

DeepView ParsedDeep() {
    DeepView view;
    std::string error;
    EXPECT_TRUE(ParseDeepView(kDeep[0], kDeep[1], kDeep[2], 640, 640, &view, &error)) << error;
    return view;
}

void MakeDeepCurrent() {
    const DeepView view = ParsedDeep();
    ViewParams nearest;
    DeepViewToDoubles(view, &nearest.xStart, &nearest.yStart, &nearest.xRange);
    ChangeDeepView(view, nearest);
}

// The deep value b, rounded to a's precision (a wider view needs fewer bits), is a.
bool Same(const BigFloat& a, const BigFloat& b) {
    BigFloat rounded = b;
    mpfr_prec_round(rounded.get(), mpfr_get_prec(a.get()), MPFR_RNDN);
    return mpfr_equal_p(a.get(), rounded.get()) != 0;
}

struct CalcCase {
    const char* name;
    ULONG typedField; // 0: none but the limit
    const char* typed;
    bool keepsX, keepsY, keepsRange; // the value of record is the deep one
};

TEST_F(DeepPanelTest, CalcThisKeepsTheFieldsLeftAsShown) {
    const CalcCase cases[] = {
        {"a new limit only", 0, nullptr, true, true, true},
        {"a typed x start", IDE_XSTART, "-0.74", false, true, true},
        {"a typed x range", IDE_XRANGE, "0.5", true, true, false},
    };
    const DeepView deep = ParsedDeep();
    for (const CalcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSize(640, 640);
        MakeDeepCurrent();
        RefreshPanel(panel);
        // The fields show the nearest doubles, as for any view.
        char shown[88];
        std::snprintf(shown, sizeof shown, "%.23f", renderState.xStart);
        EXPECT_EQ(FieldText(IDE_XSTART), shown);
        WinSetDlgItemText(panel, IDE_ITERATIONS, "5000");
        if (c.typedField != 0) {
            WinSetDlgItemText(panel, c.typedField, c.typed);
        }
        renderRequests = 0;
        Click(IDB_CALC);
        EXPECT_EQ(renderRequests, 1);
        EXPECT_EQ(renderState.maxIter, 5000);
        DeepView now;
        ViewParams doubles;
        ASSERT_TRUE(HeldDeepView(&now, &doubles));
        EXPECT_EQ(Same(now.xStart, deep.xStart), c.keepsX);
        EXPECT_EQ(Same(now.yStart, deep.yStart), c.keepsY);
        EXPECT_EQ(Same(now.xRange, deep.xRange), c.keepsRange);
        if (c.typedField == IDE_XSTART) {
            EXPECT_EQ(mpfr_get_d(now.xStart.get(), MPFR_RNDN), -0.74);
        }
        if (c.typedField == IDE_XRANGE) {
            EXPECT_EQ(renderState.xRange, 0.5);
        }
        // The doubles of record are the nearest ones of the view.
        EXPECT_EQ(doubles.xStart, mpfr_get_d(now.xStart.get(), MPFR_RNDN));
        EXPECT_EQ(doubles.xRange, mpfr_get_d(now.xRange.get(), MPFR_RNDN));
    }
}

// Typed into every field, the view is the typed doubles, as for any view; a view that is not
// deep reads back from its fields' first 19 characters as it always did.
TEST_F(DeepPanelTest, TypedAndShallowViewsAreDoubles) {
    MakeDeepCurrent();
    RefreshPanel(panel);
    WinSetDlgItemText(panel, IDE_XSTART, "-0.75");
    WinSetDlgItemText(panel, IDE_YSTART, "0.125");
    WinSetDlgItemText(panel, IDE_XRANGE, "1e-3");
    Click(IDB_CALC);
    DeepView now;
    ViewParams doubles;
    EXPECT_FALSE(HeldDeepView(&now, &doubles));
    EXPECT_EQ(renderState.xStart, -0.75);
    EXPECT_EQ(renderState.yStart, 0.125);
    EXPECT_EQ(renderState.xRange, 1e-3);

    // Beside a deep view's fields left as shown, a typed value that gives no precision to
    // work at: the typed doubles, rendered by the exact engines. A text that gives no finite
    // number is as if nothing were typed there: the deep view stays.
    const struct {
        ULONG field;
        const char* text;
        bool staysDeep;
    } unusable[] = {{IDE_XSTART, "nan", true},
                    {IDE_YSTART, "-inf", true},
                    {IDE_XRANGE, "0", false},
                    {IDE_XRANGE, "-1e-20", false}};
    for (const auto& u : unusable) {
        SCOPED_TRACE(u.text);
        MakeDeepCurrent();
        RefreshPanel(panel);
        WinSetDlgItemText(panel, u.field, u.text);
        Click(IDB_CALC);
        EXPECT_EQ(HeldDeepView(&now, &doubles), u.staysDeep);
    }

    ChangeView({.view = ViewParams{-0.7427231454648439, 0.1, 0.01}});
    RefreshPanel(panel);
    Click(IDB_CALC);
    EXPECT_FALSE(HeldDeepView(&now, &doubles));
    EXPECT_EQ(renderState.xStart, -0.7427231454648437);
}

} // namespace
