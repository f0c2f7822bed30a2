// What the panel shows for a state, and what it reads back from its fields.
#include "palette/palette_state.h"
#include "panel/panel_fields.h"
#include "testing/gui/panel_fixture.h"

#include <cstdio>

namespace {

using namespace vortexa::testing;

using FieldsTest = PanelFixture;

struct ShownState {
    const char* name;
    double xStart, yStart, xRange;
    int32_t maxIter, width, height, seed;
    int32_t filled, reused;
    double seconds;
    // Expected texts.
    const char *squared, *reusedText, *secondsText, *xStartText, *yStartText, *xRangeText;
    const char *iterText, *widthText, *heightText, *seedText;
};

// clang-format off
const ShownState shownStates[] = {
    {"default view", -2.1, -1.55, 3.1, 256, 640, 640, 4, 204800, 1234, 0.5,
     "50.000", "0.301", "0.500000", "-2.10000000000000008881784", "-1.55000000000000004440892",
     "3.10000000000000008881784", "256", "640", "640", "4"},
    // An empty image: the shares are taken against an area of 1.0, not divided by zero.
    {"zero width", -2.1, -1.55, 3.1, 256, 0, 480, 4, 3, 2, 0.0,
     "300.000", "200.000", "0.000000", "-2.10000000000000008881784", "-1.55000000000000004440892",
     "3.10000000000000008881784", "256", "0", "480", "4"},
    {"demo row 6", -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 800, 600,
     -7, 12, 480000, 12.25,
     "0.003", "100.000", "12.250000", "-0.74272314546484385910929", "0.16374883489453120888335",
     "0.00031743878906249998334", "2048", "800", "600", "-7"},
};
// clang-format on

TEST_F(FieldsTest, RenderDoneShowsTheStateInThePanelsFormats) {
    for (const ShownState& s : shownStates) {
        SCOPED_TRACE(s.name);
        SetView(s.xStart, s.yStart, s.xRange);
        SetSize(s.width, s.height);
        {
            std::lock_guard<std::mutex> lock(renderState.viewLock);
            renderState.maxIter = s.maxIter;
        }
        paletteState.colorSeed = s.seed;
        renderState.pointsFilled = s.filled;
        renderState.pointsReused = s.reused;
        renderState.renderSeconds = s.seconds;
        ASSERT_TRUE(WinPostMsg(panel, UM_RENDERDONE, MPVOID, MPVOID));
        Pump();
        EXPECT_EQ(FieldText(IDE_SQUARED), s.squared);
        EXPECT_EQ(FieldText(IDE_REUSED), s.reusedText);
        EXPECT_EQ(FieldText(IDE_SECONDS), s.secondsText);
        EXPECT_EQ(FieldText(IDE_XSTART), s.xStartText);
        EXPECT_EQ(FieldText(IDE_YSTART), s.yStartText);
        EXPECT_EQ(FieldText(IDE_XRANGE), s.xRangeText);
        EXPECT_EQ(FieldText(IDE_ITERATIONS), s.iterText);
        EXPECT_EQ(FieldText(IDE_WIDTH), s.widthText);
        EXPECT_EQ(FieldText(IDE_HEIGHT), s.heightText);
        EXPECT_EQ(FieldText(IDE_COLORSEED), s.seedText);
    }
    EXPECT_EQ(renderRequests, 0);
}

// 1e300 has 301 integer digits: its "%.23f" text is cut to the panel's buffer, never written
// past it (AddressSanitizer watches the buffer).
TEST_F(FieldsTest, HugeValueIsCutToTheTextBuffer) {
    SetView(-1e300, 1e300, 1e300);
    RefreshPanel(panel);
    char full[400];
    std::snprintf(full, sizeof full, "%.23f", 1e300);
    const std::string cut(full, PANEL_TEXT_SIZE - 1);
    EXPECT_EQ(FieldText(IDE_YSTART), cut);
    EXPECT_EQ(FieldText(IDE_XRANGE), cut);
    EXPECT_EQ(FieldText(IDE_XSTART), std::string("-").append(cut, 0, PANEL_TEXT_SIZE - 2));
}

// The view as the panel shows it goes back through 19 characters of its text: "Calc this"
// right after a refresh renders that prefix, not the exact double.
struct ReadBack {
    const char* name;
    double xStart, yStart, xRange;
    double xStartBack, yStartBack, xRangeBack;
};
const ReadBack readBacks[] = {
    {"default", -2.1, -1.55, 3.1, -2.1, -1.55, 3.1},
    {"demo row 6 x start", -0.7427231454648439, 0.1637488348945312, 0.0003174387890625,
     -0.7427231454648437, 0.1637488348945312, 0.00031743878906249},
    {"x range below 1e-17", -0.5, 0.25, 5e-18, -0.5, 0.25, 0.0},
    {"negative range passed on", 1.0, -2.0, -0.25, 1.0, -2.0, -0.25},
};

TEST_F(FieldsTest, CalcThisReadsBackNineteenCharacters) {
    for (const ReadBack& r : readBacks) {
        SCOPED_TRACE(r.name);
        renderRequests = 0;
        renderState.abortRender = 0;
        SetView(r.xStart, r.yStart, r.xRange);
        RefreshPanel(panel);
        Click(IDB_CALC);
        EXPECT_EQ(renderState.xStart, r.xStartBack);
        EXPECT_EQ(renderState.yStart, r.yStartBack);
        EXPECT_EQ(renderState.xRange, r.xRangeBack);
        EXPECT_EQ(renderRequests, 1);
        // "Calc this" lets a running render finish.
        EXPECT_EQ(renderState.abortRender.load(), 0);
    }
}

// Typed values as "Calc this" stores them: the width masked to a multiple of 4 below 4096,
// nothing else bounded, and a field that does not parse leaving its value as it was.
struct Typed {
    const char* name;
    const char *iter, *xStart, *yStart, *xRange, *width, *height;
    int32_t maxIter;
    double xs, ys, xr;
    int32_t imageWidth, imageHeight;
};
// The state before each case: maxIter 300, view (-1, 0.5, 0.125), size 641 x 301.
// clang-format off
const Typed typedCases[] = {
    {"plain numbers", "4096", "-0.5", "0.25", "1e-3", "640", "480", 4096, -0.5, 0.25, 0.001, 640, 480},
    {"width 641 masked", "256", "0", "0", "1", "641", "641", 256, 0.0, 0.0, 1.0, 640, 641},
    {"width 4100 masked", "256", "0", "0", "1", "4100", "100000", 256, 0.0, 0.0, 1.0, 4, 100000},
    {"width -4 masked", "0", "0", "0", "0", "-4", "-5", 0, 0.0, 0.0, 0.0, 4092, -5},
    {"trailing junk ignored", "12abc", "1.5x", "2e1", ".5", "800y", "600", 12, 1.5, 20.0, 0.5, 800, 600},
    {"nothing parses", "", "abc", "-", "x", "", "?", 300, -1.0, 0.5, 0.125, 641, 301},
    {"no finite number: as if nothing parsed", "256", "nan", "-inf", "1e400", "640", "640",
     256, -1.0, 0.5, 0.125, 640, 640},
    {"beyond 32 bits: the nearest end", "99999999999", "0", "0", "1", "99999999999",
     "-9999999999999999999", INT32_MAX, 0.0, 0.0, 1.0, 4092, INT32_MIN},
    {"first 19 characters only", "256", "0.12345678901234567890", "-0.000000000000000000001",
     "1234567890123456789012", "640", "640",
     256, 0.12345678901234567, -0.0, 1234567890123456789.0, 640, 640},
};
// clang-format on

TEST_F(FieldsTest, CalcThisStoresTypedValues) {
    for (const Typed& t : typedCases) {
        SCOPED_TRACE(t.name);
        SetView(-1.0, 0.5, 0.125);
        SetSize(641, 301);
        {
            std::lock_guard<std::mutex> lock(renderState.viewLock);
            renderState.maxIter = 300;
        }
        Type(IDE_ITERATIONS, t.iter);
        Type(IDE_XSTART, t.xStart);
        Type(IDE_YSTART, t.yStart);
        Type(IDE_XRANGE, t.xRange);
        Type(IDE_WIDTH, t.width);
        Type(IDE_HEIGHT, t.height);
        renderRequests = 0;
        Click(IDB_CALC);
        EXPECT_EQ(renderState.maxIter, t.maxIter);
        EXPECT_EQ(renderState.xStart, t.xs);
        EXPECT_EQ(renderState.yStart, t.ys);
        EXPECT_EQ(renderState.xRange, t.xr);
        EXPECT_EQ(renderState.imageWidth, t.imageWidth);
        EXPECT_EQ(renderState.imageHeight, t.imageHeight);
        EXPECT_EQ(renderRequests, 1);
    }
}

TEST_F(FieldsTest, ReadFieldFallsBackWhenNothingParses) {
    Type(IDE_COLORSEED, "");
    EXPECT_EQ(ReadFieldInt(panel, IDE_COLORSEED, 77), 77);
    EXPECT_EQ(ReadFieldDouble(panel, IDE_COLORSEED, -0.25), -0.25);
    Type(IDE_COLORSEED, "  42");
    EXPECT_EQ(ReadFieldInt(panel, IDE_COLORSEED, 77), 42);
    EXPECT_EQ(ReadFieldDouble(panel, IDE_COLORSEED, -0.25), 42.0);
    // No such control, and no such window.
    EXPECT_EQ(ReadFieldInt(panel, 999, 5), 5);
    EXPECT_EQ(ReadFieldDouble(NULLHANDLE, IDE_XSTART, 1.5), 1.5);
    int value = 9;
    EXPECT_FALSE(QueryFieldInt(panel, 999, &value));
    EXPECT_EQ(value, 9);
}

} // namespace
