// The panel's buttons, clicked for real: size presets, snaps, history, restart, demo and
// colour seed, and what each asks of the render thread.
#include "display/sizing.h"
#include "engine/demo_views.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "testing/gui/panel_fixture.h"

#include <array>

namespace {

using namespace vortexa::testing;

using ButtonsTest = PanelFixture;

struct FrameSize {
    LONG cx, cy;
};
FrameSize FrameOf(HWND frame) {
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    return {swp.cx, swp.cy};
}

LONG Sys(LONG id) {
    return WinQuerySysValue(HWND_DESKTOP, id);
}

struct Preset {
    const char* name;
    ULONG id;
    const char *widthText, *heightText; // typed before the click (for "Custom")
    int32_t width, height;              // the size stored afterwards
    int renders;
    bool frameFollows; // the main frame is sized for that client
};

TEST_F(ButtonsTest, SizePresetsResizeAndRenderOnlyOnAChange) {
    const int32_t fitWidth = Sys(SV_CXSCREEN) - 8;
    const int32_t fitHeight = Sys(SV_CYSCREEN) - 2 * Sys(SV_CYDLGFRAME) - Sys(SV_CYTITLEBAR);
    // Each row starts from 640 x 640.
    const Preset presets[] = {
        {"current size", IDR_SIZE640, nullptr, nullptr, 640, 640, 0, true},
        {"800", IDR_SIZE800, nullptr, nullptr, 800, 800, 1, true},
        {"1024", IDR_SIZE1024, nullptr, nullptr, 1024, 1024, 1, true},
        {"fit screen", IDR_FITSCREEN, nullptr, nullptr, fitWidth, fitHeight, 1, true},
        {"custom, not masked", IDR_CUSTOM, "641", "300", 641, 300, 1, true},
        {"custom, same size", IDR_CUSTOM, "640", "640", 640, 640, 0, true},
        {"custom, nothing parses", IDR_CUSTOM, "abc", "", 640, 640, 0, true},
        // Sizes the engine refuses are still stored and requested; nothing here crashes.
        {"custom, empty image", IDR_CUSTOM, "0", "0", 0, 0, 1, false},
        {"custom, negative", IDR_CUSTOM, "-3", "20", -3, 20, 1, false},
        {"custom, too large", IDR_CUSTOM, "100000", "5", 100000, 5, 1, false},
    };
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.name);
        SetSize(640, 640);
        renderState.abortRender = 0;
        renderRequests = 0;
        if (p.widthText) {
            Type(IDE_WIDTH, p.widthText);
            Type(IDE_HEIGHT, p.heightText);
        }
        // A typed but unapplied view is replaced by the current one: the preset refreshes.
        Type(IDE_XSTART, "9.75");
        Click(p.id);
        EXPECT_EQ(renderState.imageWidth, p.width);
        EXPECT_EQ(renderState.imageHeight, p.height);
        EXPECT_EQ(renderRequests, p.renders);
        EXPECT_EQ(renderState.abortRender.load(), p.renders ? 1 : 0);
        EXPECT_EQ(FieldText(IDE_XSTART), "-2.10000000000000008881784");
        // The size fields still show the size before the preset.
        EXPECT_EQ(FieldText(IDE_WIDTH), "640");
        if (p.frameFollows) {
            FrameSize f = FrameOf(frame);
            EXPECT_EQ(f.cx, FrameWidthFromClient(p.width));
            EXPECT_EQ(f.cy, FrameHeightFromClient(p.height));
        }
        // The same preset again finds the size unchanged.
        renderRequests = 0;
        if (p.widthText) {
            Type(IDE_WIDTH, p.widthText);
            Type(IDE_HEIGHT, p.heightText);
        }
        Click(p.id);
        EXPECT_EQ(renderRequests, 0);
    }
}

TEST_F(ButtonsTest, PresetRunsForAnyNotificationCode) {
    for (USHORT code : {USHORT(BN_CLICKED), USHORT(7), USHORT(0xffff)}) {
        SetSize(640, 640);
        renderRequests = 0;
        EXPECT_EQ(
            LONGFROMMR(WinSendMsg(panel, WM_CONTROL, MPFROM2SHORT(IDR_SIZE800, code), MPVOID)), 0u);
        Pump();
        EXPECT_EQ(renderState.imageWidth, 800) << code;
        EXPECT_EQ(renderRequests, 1) << code;
    }
}

TEST_F(ButtonsTest, SnapsSizeTheFrameAndRenderNothing) {
    SetSize(400, 300);
    Click(IDB_SNAP11);
    EXPECT_EQ(FrameOf(frame).cx, FrameWidthFromClient(400));
    EXPECT_EQ(FrameOf(frame).cy, FrameHeightFromClient(300));
    Click(IDB_SNAP22);
    EXPECT_EQ(FrameOf(frame).cx, FrameWidthFromClient(800));
    EXPECT_EQ(FrameOf(frame).cy, FrameHeightFromClient(600));
    EXPECT_EQ(renderRequests, 0);
    EXPECT_EQ(renderState.imageWidth, 400);
    EXPECT_EQ(renderState.imageHeight, 300);
}

// Views as zooms would store them, then the arrows: each step shows and renders its view,
// a step past either end does nothing at all.
TEST_F(ButtonsTest, ArrowsStepThroughTheHistoryAndStopAtTheEnds) {
    const std::array<ViewParams, 3> views = {
        {{-2.1, -1.55, 3.1}, {-1.0, -0.5, 1.0}, {-0.75, -0.125, 0.25}}};
    for (size_t i = 1; i < views.size(); ++i) {
        SetView(views[i].xStart, views[i].yStart, views[i].xRange);
        PushView();
    }
    {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.maxIter = 4096;
    }
    struct Step {
        ULONG button;
        int view; // the view shown afterwards, -1: nothing happens
    };
    const Step steps[] = {{IDB_FORWARD, -1}, {IDB_BACK, 1},    {IDB_BACK, 0},    {IDB_BACK, -1},
                          {IDB_FORWARD, 1},  {IDB_FORWARD, 2}, {IDB_FORWARD, -1}};
    int current = 2;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.button == IDB_BACK ? "<<" : ">>") + " to " +
                     std::to_string(s.view));
        renderRequests = 0;
        renderState.abortRender = 0;
        Type(IDE_XSTART, "typed");
        Click(s.button);
        const int expected = s.view < 0 ? current : s.view;
        EXPECT_EQ(renderState.xStart, views[expected].xStart);
        EXPECT_EQ(renderState.yStart, views[expected].yStart);
        EXPECT_EQ(renderState.xRange, views[expected].xRange);
        EXPECT_EQ(renderState.maxIter, 4096);
        EXPECT_EQ(renderRequests, s.view < 0 ? 0 : 1);
        EXPECT_EQ(renderState.abortRender.load(), s.view < 0 ? 0 : 1);
        if (s.view < 0) {
            EXPECT_EQ(FieldText(IDE_XSTART), "typed"); // not even a refresh
        } else {
            char text[PANEL_TEXT_SIZE];
            std::snprintf(text, sizeof text, "%.23f", views[expected].xStart);
            EXPECT_EQ(FieldText(IDE_XSTART), text);
        }
        current = expected;
    }
}

struct RestartCase {
    const char* name;
    int32_t width, height; // before
    int32_t widthAfter, heightAfter;
    double yStartAfter; // the reset's y start as read back from the panel
};
const RestartCase restartCases[] = {
    {"start-up size", 640, 640, 640, 640, -1.55},
    {"wide image kept", 800, 300, 800, 300, -0.58125},
    // The reset keeps 801, the read-back masks it.
    {"width read back masked", 801, 300, 800, 300, -0.5805243445692883},
    {"width out of range", 3000, 3000, 640, 640, -1.55},
};

TEST_F(ButtonsTest, RestartRendersTheDefaultViewAsThePanelShowsIt) {
    for (const RestartCase& r : restartCases) {
        SCOPED_TRACE(r.name);
        SetView(-0.75, -0.125, 0.25);
        PushView();
        PushView();
        SetSize(r.width, r.height);
        {
            std::lock_guard<std::mutex> lock(renderState.viewLock);
            renderState.maxIter = 4096;
        }
        renderRequests = 0;
        renderState.abortRender = 0;
        Click(IDB_RESTART);
        EXPECT_EQ(renderState.xStart, -2.1);
        EXPECT_EQ(renderState.yStart, r.yStartAfter);
        EXPECT_EQ(renderState.xRange, 3.1);
        EXPECT_EQ(renderState.maxIter, 256);
        EXPECT_EQ(renderState.imageWidth, r.widthAfter);
        EXPECT_EQ(renderState.imageHeight, r.heightAfter);
        EXPECT_EQ(HistoryPos(), 1);
        EXPECT_EQ(renderRequests, 1);
        EXPECT_EQ(renderState.abortRender.load(), 1);
        EXPECT_EQ(FieldText(IDE_ITERATIONS), "256");
    }
    // Nothing before the first entry; the entry after it was stored by the zooms above.
    renderRequests = 0;
    Click(IDB_BACK);
    EXPECT_EQ(renderRequests, 0);
    Click(IDB_FORWARD);
    EXPECT_EQ(renderRequests, 1);
    EXPECT_EQ(renderState.xRange, 0.25);
}

// "Color seed" recolours from the typed seed and keeps colorSeed; it also reseeds the
// generator "Demo" draws from, so the same seed always picks the same demo row.
TEST_F(ButtonsTest, ColorSeedThenDemoPicksTheSameRowForTheSameSeed) {
    uint32_t before[256];
    std::memcpy(before, paletteState.palette, sizeof before);
    SeedColors(7);
    uint32_t expected[256];
    std::memcpy(expected, paletteState.palette, sizeof expected);
    std::memcpy(paletteState.palette, before, sizeof before);

    struct Pick {
        double xStart;
        int32_t maxIter;
    };
    std::vector<Pick> picks;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ClearDiag();
        renderRequests = 0;
        std::memcpy(paletteState.palette, before, sizeof before);
        Type(IDE_COLORSEED, "7");
        Click(IDB_COLORSEED);
        EXPECT_EQ(std::memcmp(paletteState.palette, expected, sizeof expected), 0);
        EXPECT_EQ(paletteState.colorSeed, 4);
        EXPECT_EQ(renderRequests, 0);
        const std::vector<std::string> lines = DiagLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("DiveBlitImage 0x", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].size(), std::string("DiveBlitImage 0x0000\n").size()) << lines[0];

        renderRequests = 0;
        renderState.abortRender = 0;
        Click(IDB_DEMO);
        EXPECT_EQ(renderRequests, 1);
        EXPECT_EQ(renderState.abortRender.load(), 1);
        picks.push_back({renderState.xStart, renderState.maxIter});
        // The refresh shows colorSeed again, not the typed seed.
        EXPECT_EQ(FieldText(IDE_COLORSEED), "4");
    }
    bool isDemoRow = false;
    for (const DemoView& d : demoViews)
        isDemoRow |= d.view.xStart == picks[0].xStart && int32_t(d.maxIter) == picks[0].maxIter;
    EXPECT_TRUE(isDemoRow);
    for (const Pick& p : picks) {
        EXPECT_EQ(p.xStart, picks[0].xStart);
        EXPECT_EQ(p.maxIter, picks[0].maxIter);
    }
}

// A blank seed field recolours from colorSeed instead of an undefined number.
TEST_F(ButtonsTest, BlankColorSeedUsesTheCurrentSeed) {
    uint32_t before[256];
    std::memcpy(before, paletteState.palette, sizeof before);
    SeedColors(paletteState.colorSeed);
    uint32_t expected[256];
    std::memcpy(expected, paletteState.palette, sizeof expected);
    std::memcpy(paletteState.palette, before, sizeof before);
    Type(IDE_COLORSEED, "");
    Click(IDB_COLORSEED);
    EXPECT_EQ(std::memcmp(paletteState.palette, expected, sizeof expected), 0);
}

TEST_F(ButtonsTest, CommandsNeverDismissThePanel) {
    EXPECT_EQ(LONGFROMMR(WinSendMsg(panel, WM_INITDLG, MPVOID, MPVOID)), ULONG(TRUE));
    for (USHORT id : {USHORT(0), USHORT(999), USHORT(IDB_SNAP11), USHORT(IDE_XSTART)}) {
        EXPECT_EQ(LONGFROMMR(WinSendMsg(panel, WM_COMMAND, MPFROMSHORT(id),
                                        MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0))),
                  0u);
        Pump();
        // The default handling would dismiss (hide) it.
        EXPECT_TRUE(WinIsWindow(hab, panel)) << id;
        EXPECT_TRUE(PmWidgetOf(panel)->isVisible()) << id;
    }
    // Controls other than the presets do nothing.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(panel, WM_CONTROL, MPFROM2SHORT(IDE_XSTART, 1), MPVOID)), 0u);
    Pump();
    EXPECT_EQ(renderRequests, 0);
    EXPECT_EQ(renderState.imageWidth, 640);
}

} // namespace
