// Dialogs on a 1600 x 1200 screen scaled by 3 (QT_SCALE_FACTOR=3, set before Qt starts): a
// template place laid out for an unscaled screen would leave the dialog beyond the right edge
// with its title bar above the top; the dialog comes up on the screen instead.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const bool scaled = [] {
    setenv("QT_SCALE_FACTOR", "3", 1);
    return vortexa::testing::UseOffscreenScreen(1600, 1200);
}();

// Places and sizes in dialog units: the control panel's, one that fits as it is, and one larger
// than the screen.
const DLGTEMPLATEDEF templates[] = {
    {301, 850, "Panel", 396, 52, 136, 211, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, "8.Helv", 0,
     nullptr, 0},
    {302, 850, "Fits", 10, 20, 40, 30, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, "8.Helv", 0,
     nullptr, 0},
    {303, 850, "Huge", 50, 50, 400, 400, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, "8.Helv", 0,
     nullptr, 0},
};
const PMRESOURCE resources[] = {{RT_DIALOG, 301, &templates[0]},
                                {RT_DIALOG, 302, &templates[1]},
                                {RT_DIALOG, 303, &templates[2]}};

class ScaledDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scaled);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_DOUBLE_EQ(PmPelRatio(), 3.0) << "QT_SCALE_FACTOR did not reach Qt";
        // 1600 x 1200 device pixels are 533 x 400 logical ones: 1599 x 1200 pels.
        screenCx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        screenCy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        ASSERT_EQ(screenCx, 1599) << "the screen was not set";
        ASSERT_EQ(screenCy, 1200);
        ASSERT_TRUE(WinBindResources(NULLHANDLE, resources, 3));
    }
    void TearDown() override {
        WinBindResources(NULLHANDLE, nullptr, 0);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    SWP Load(ULONG id) {
        HWND dialog =
            WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, id, nullptr);
        EXPECT_NE(dialog, NULLHANDLE);
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(dialog, &swp));
        WinDestroyWindow(dialog);
        return swp;
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    LONG screenCx = 0, screenCy = 0;
};

// The panel's template place, in pels of the scaled screen, lies beyond the right edge and its
// top above the screen's: it comes up wholly on the screen, as near that place as it can.
TEST_F(ScaledDialogTest, ADialogBeyondTheScreenComesUpWhollyOnIt) {
    SWP swp = Load(301);
    EXPECT_GE(swp.x, 0);
    EXPECT_GE(swp.y, 0);
    EXPECT_EQ(swp.x + swp.cx, screenCx) << "moved left only as far as the right edge";
    EXPECT_EQ(swp.y + swp.cy, screenCy) << "moved down only as far as the top edge";
}

// A dialog that fits keeps its template place; one larger than the screen keeps its top-left
// corner, where the title bar is, on the screen's.
TEST_F(ScaledDialogTest, OnlyADialogOffTheScreenMoves) {
    const PmDialogUnits du = PmDialogUnitsFor("8.Helv");
    SWP fits = Load(302);
    // Positions are whole logical pixels: within one pel of the place asked for.
    EXPECT_NEAR(fits.x, std::lround(10 * du.x), 1);
    EXPECT_NEAR(fits.y, std::lround(20 * du.y), 1);
    SWP huge = Load(303);
    ASSERT_GT(huge.cx, screenCx);
    ASSERT_GT(huge.cy, screenCy);
    EXPECT_EQ(huge.x, 0);
    EXPECT_EQ(huge.y + huge.cy, screenCy);
}

} // namespace
