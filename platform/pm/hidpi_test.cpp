// A screen with two device pixels per logical pixel (QT_SCALE_FACTOR=2, set before Qt
// starts): pels are device pixels everywhere the program sees them, the client's surface has
// the device size and is shown one pixel to one pixel, mouse points and dialog units follow.
#include "platform/dive/dive.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

using vortexa::testing::Recorded;

namespace {

// Runs before main, so before the first WinInitialize makes the application.
const bool scaled = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

constexpr int kSide = 640; // client side in pels

class HiDpiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scaled);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_DOUBLE_EQ(PmPelRatio(), 2.0) << "QT_SCALE_FACTOR did not reach Qt";
    }
    void TearDown() override {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};

// A frame sized for a 640 x 640-pel client: the client is 320 x 320 in Qt's coordinates, the
// program sees 640 x 640 (WM_SIZE, surface, visible region) and the frame's place reads back.
class HiDpiFrameTest : public HiDpiTest {
  protected:
    void SetUp() override {
        HiDpiTest::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestHiDpi", vortexa::testing::RecordingProc, 0, 0));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestHiDpi", "hidpi", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(frame, NULLHANDLE);
        cx = kSide + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        cy = kSide + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) +
             WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        Recorded().clear();
        ASSERT_TRUE(
            WinSetWindowPos(frame, HWND_TOP, 40, 30, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        QCoreApplication::processEvents();
        vortexa::testing::DrainQueue(hab);
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        HiDpiTest::TearDown();
    }
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    LONG cx = 0, cy = 0;
};

TEST_F(HiDpiFrameTest, PelsAreDevicePixelsInEveryPlaceTheProgramSees) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 2 * screen->geometry().width());
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 2 * screen->geometry().height());

    QWidget* cw = PmWidgetOf(client);
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->size(), QSize(kSide / 2, kSide / 2)) << "Qt's logical client";
    EXPECT_EQ(PmClientSurface(client).size(), QSize(kSide, kSide));

    bool sized = false;
    for (const auto& s : Recorded())
        if (s.msg == WM_SIZE && s.hwnd == client) {
            EXPECT_EQ(SHORT1FROMMP(s.mp2), kSide);
            EXPECT_EQ(SHORT2FROMMP(s.mp2), kSide);
            sized = true;
        }
    EXPECT_TRUE(sized) << "WM_SIZE for the new size";

    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ(swp.x, 40);
    EXPECT_EQ(swp.y, 30);
    EXPECT_EQ(swp.cx, cx);
    EXPECT_EQ(swp.cy, cy);
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    EXPECT_EQ(swp.cx, kSide);
    EXPECT_EQ(swp.cy, kSide);
    EXPECT_EQ(swp.x, WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER)) << "inside the border";
    EXPECT_EQ(swp.y, WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER));

    // The client's corner on the screen, as DIVE is told it, is the frame's plus the border.
    POINTL corner{0, 0};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, &corner, 1));
    EXPECT_EQ(corner.x, 40 + WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER));
    EXPECT_EQ(corner.y, 30 + WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER));

    SIZEL size{0, 0};
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(client), &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    ASSERT_NE(hps, NULLHANDLE);
    RECTL rects[4];
    RGNRECT control{1, 4, 0, RECTDIR_LFRT_TOPBOT};
    HRGN region = GpiCreateRegion(hps, 0, nullptr);
    ASSERT_NE(WinQueryVisibleRegion(client, region), ULONG(RGN_ERROR));
    ASSERT_TRUE(GpiQueryRegionRects(hps, region, nullptr, &control, rects));
    ASSERT_EQ(control.crcReturned, 1u);
    EXPECT_EQ(rects[0].xRight - rects[0].xLeft, kSide);
    EXPECT_EQ(rects[0].yTop - rects[0].yBottom, kSide);
    GpiDestroyRegion(hps, region);
    GpiAssociate(hps, NULLHANDLE);
    GpiDestroyPS(hps);
}

// Every device pixel of the client shows one image pixel: a pattern whose neighbours all differ
// survives the trip to the screen only without any scaling on the way.
TEST_F(HiDpiFrameTest, DiveBlitFillsTheSurfaceOneToOne) {
    POINTL corner{0, 0};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, &corner, 1));
    HDIVE dive = 0;
    ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), ULONG(DIVE_SUCCESS));
    auto index = [](int x, int y) { return BYTE(1 + (x + 2 * y) % 5); };
    std::vector<BYTE> image(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            image[size_t(y) * kSide + x] = index(x, y);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_LUT8, kSide, kSide, kSide, image.data()),
              ULONG(DIVE_SUCCESS));
    const ULONG colours[6] = {0, 0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x808000};
    std::vector<ULONG> palette(256, 0);
    for (int i = 0; i < 6; ++i)
        palette[i] = 0x01000000 | colours[i];
    ASSERT_EQ(DiveSetSourcePalette(dive, 0, 256, reinterpret_cast<PBYTE>(palette.data())),
              ULONG(DIVE_SUCCESS));
    RECTL visible{0, 0, kSide, kSide};
    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof setup;
    setup.fInvert = 0; // image row 0 at the top, as Qt counts rows
    setup.fccSrcColorFormat = FOURCC_LUT8;
    setup.ulSrcWidth = kSide;
    setup.ulSrcHeight = kSide;
    setup.ulDstWidth = kSide;
    setup.ulDstHeight = kSide;
    setup.lScreenPosX = corner.x;
    setup.lScreenPosY = corner.y;
    setup.ulNumDstRects = 1;
    setup.pVisDstRects = &visible;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), ULONG(DIVE_SUCCESS));
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), ULONG(DIVE_SUCCESS));
    QCoreApplication::processEvents();

    // What the widget paints, at the screen's device pixels.
    const QImage shown = PmWidgetOf(client)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(kSide, kSide));
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((shown.pixel(x, y) & 0xffffff) != colours[index(x, y)] && wrong++ < 5)
                ADD_FAILURE() << "device pixel (" << x << ", " << y << ") is " << std::hex
                              << shown.pixel(x, y);
    EXPECT_EQ(wrong, 0);
    DiveFreeImageBuffer(dive, buffer);
    DiveClose(dive);
}

// A logical point covers 2 x 2 pels; the message names the pel at its top-left, y counted
// upward from the client's bottom pel row.
TEST_F(HiDpiFrameTest, MousePointsArriveInPels) {
    struct Case {
        QPoint logical;
        SHORT x, y;
    };
    const Case cases[] = {
        {{50, 50}, 100, kSide - 1 - 100},
        {{1, 1}, 2, kSide - 1 - 2}, // (0, 0) would mean the centre to QTest
        {{319, 319}, 638, 1},
    };
    QWidget* cw = PmWidgetOf(client);
    ASSERT_NE(cw, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logical.x() << ", " << c.logical.y());
        QTest::mousePress(cw, Qt::LeftButton, {}, c.logical);
        QTest::mouseRelease(cw, Qt::LeftButton, {}, c.logical);
        QMSG m{};
        ASSERT_TRUE(WinPeekMsg(hab, &m, client, WM_BUTTON1DOWN, WM_BUTTON1DOWN, PM_REMOVE));
        EXPECT_EQ(SHORT1FROMMP(m.mp1), c.x);
        EXPECT_EQ(SHORT2FROMMP(m.mp1), c.y);
        vortexa::testing::DrainQueue(hab);
    }
}

constexpr ULONG ENTRY = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN;
constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG LABEL = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
// clang-format off
const DLGITEMDEF items[] = {
    {11, WC_ENTRYFIELD, "1.5",  5, 60, 60,  8, ENTRY, nullptr},
    {12, WC_BUTTON,     "Go",  70, 58, 30, 12, PUSH,  nullptr},
    {13, WC_STATIC,     "Far", 91,  3, 16,  8, LABEL, nullptr},
};
// clang-format on
const DLGTEMPLATEDEF dialogTemplate = {300,
                                       850,
                                       "Scaled",
                                       10,
                                       20,
                                       110,
                                       75,
                                       WS_VISIBLE | FS_DLGBORDER,
                                       FCF_TITLEBAR,
                                       "8.Helv",
                                       0,
                                       items,
                                       sizeof items / sizeof items[0]};
const PMRESOURCE resources[] = {{RT_DIALOG, 300, &dialogTemplate}};

// Dialog units grow with the font's device-pixel size, and every item keeps its dialog-unit
// place: its pel position and size are the template's units times the unit.
TEST_F(HiDpiTest, DialogUnitsScaleWithTheFont) {
    ASSERT_TRUE(WinBindResources(NULLHANDLE, resources, 1));
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 300, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    QWidget* top = PmWidgetOf(dlg);
    ASSERT_NE(top, nullptr);
    QFontMetricsF fm(top->font());
    const PmDialogUnits du = PmDialogUnitsFor("8.Helv");
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    EXPECT_DOUBLE_EQ(du.x, 2 * fm.horizontalAdvance(alphabet) / 52.0 / 4.0);
    EXPECT_DOUBLE_EQ(du.y, 2 * fm.height() / 8.0);
    auto pels = [](double units, double unit) { return double(std::lround(units * unit)); };
    SWP first;
    ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dlg, items[0].id), &first));
    for (const DLGITEMDEF& d : items) {
        SCOPED_TRACE(d.id);
        HWND item = WinWindowFromID(dlg, d.id);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(item, &swp));
        // Qt places items at whole logical pixels: within one of them, two pels.
        EXPECT_NEAR(swp.x - first.x, pels(d.x, du.x) - pels(items[0].x, du.x), 2.0);
        EXPECT_NEAR(swp.y - first.y, pels(d.y, du.y) - pels(items[0].y, du.y), 2.0);
        EXPECT_NEAR(swp.cx, pels(d.cx, du.x), 2.0);
        EXPECT_NEAR(swp.cy, pels(d.cy, du.y), 2.0);
        QWidget* w = PmWidgetOf(item);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(swp.cx, 2 * w->size().shrunkBy(PmOutsideMargins(item)).width());
    }
    // The template's size is the dialog's inside in dialog units.
    SWP outer;
    ASSERT_TRUE(WinQueryWindowPos(dlg, &outer));
    EXPECT_GE(outer.cx, pels(dialogTemplate.cx, du.x) - 2);
    EXPECT_EQ(outer.cx % 2, 0) << "whole logical pixels";
    WinDestroyWindow(dlg);
}

} // namespace
