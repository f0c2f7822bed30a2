// Painting: the backing surface, XOR boxes, WM_ERASEBACKGROUND before WM_PAINT, DIVE blits
// landing in the client found by its screen corner, and visible regions.
#include "platform/dive/dive.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/gui/pm_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <vector>

using vortexa::testing::Recorded;
using vortexa::testing::RecordedOf;

namespace {

LONG eraseAnswer = 0;
MRESULT PaintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    vortexa::testing::RecordingProc(hwnd, msg, mp1, mp2);
    if (msg == WM_ERASEBACKGROUND)
        return MRFROMLONG(eraseAnswer);
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinEndPaint(hps);
    }
    return nullptr;
}

class PaintingTest : public ::testing::Test {
  protected:
    static constexpr int W = 64, H = 48;
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "PmTestPaint", PaintProc, CS_SIZEREDRAW, 0));
        ULONG fcf = 0x1C3B;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PmTestPaint", "paint", 0, NULLHANDLE, 0,
                                   &client);
        ASSERT_NE(frame, NULLHANDLE);
        LONG cx = W + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
        LONG cy = H + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME) +
                  WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        ASSERT_TRUE(
            WinSetWindowPos(frame, HWND_TOP, 40, 30, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW));
        QCoreApplication::processEvents();
        eraseAnswer = 0;
        vortexa::testing::DrainQueue(hab);
        Recorded().clear();
        SIZEL size{0, 0};
        hdc = WinOpenWindowDC(client);
        hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        ASSERT_NE(hps, NULLHANDLE);
    }
    void TearDown() override {
        GpiAssociate(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    // Fills the surface with a pattern through GPI, so XOR changes are visible everywhere.
    void FillPattern() {
        GpiSetMix(hps, FM_DEFAULT);
        for (LONG y = 0; y < H; ++y) {
            GpiSetColor(hps, 0x102030 + y * 0x030507);
            POINTL a{0, y}, b{W - 1, y};
            GpiMove(hps, &a);
            GpiBox(hps, DRO_FILL, &b, 0, 0);
        }
    }
    static int Changed(const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE;
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
};

TEST_F(PaintingTest, SurfaceHasTheClientsSize) {
    QImage s = PmClientSurface(client);
    EXPECT_EQ(s.width(), W);
    EXPECT_EQ(s.height(), H);
    EXPECT_EQ(s.format(), QImage::Format_RGB32);
    EXPECT_EQ(PmClientSurface(frame).size(), s.size()) << "a frame gives its client's surface";
    // Down to no client at all and back: the surface follows, keeping the bottom-left pixels.
    // WinSetWindowPos keeps a client of one pel, so the frame is squeezed as the user could.
    FillPattern();
    const QRgb bottomLeft = PmClientSurface(client).pixel(0, H - 1);
    ASSERT_NE(bottomLeft, 0xff000000u);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    QWidget* frameWidget = PmWidgetOf(frame);
    frameWidget->resize(frameWidget->width() - PmWidgetOf(client)->width(), frameWidget->height());
    EXPECT_TRUE(PmClientSurface(client).isNull());
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, swp.cx, swp.cy, SWP_SIZE));
    QImage back = PmClientSurface(client);
    EXPECT_EQ(back.size(), QSize(W, H));
    EXPECT_NE(back.pixel(0, H - 1), bottomLeft) << "nothing kept from an empty surface";
}

struct BoxCase {
    const char* name;
    POINTL a, b;
    int outlinePixels; // pixels that one XOR outline changes (inside the surface)
};

TEST_F(PaintingTest, XorBoxTwiceRestoresTheSurface) {
    const BoxCase cases[] = {
        {"box", {10, 5}, {20, 12}, 2 * 11 + 2 * 6},
        {"corners given the other way", {20, 12}, {10, 5}, 2 * 11 + 2 * 6},
        {"vertical line", {7, 3}, {7, 9}, 7},
        {"horizontal line", {3, 7}, {9, 7}, 7},
        {"single point", {4, 4}, {4, 4}, 1},
        {"clipped at the surface edge", {W - 3, H - 2}, {W + 10, H + 10}, 3 + 2 - 1},
    };
    FillPattern();
    const QImage before = PmClientSurface(client);
    ASSERT_FALSE(before.isNull());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GpiSetMix(hps, FM_XOR));
        ASSERT_TRUE(GpiSetColor(hps, CLR_WHITE));
        POINTL a = c.a, b = c.b;
        ASSERT_TRUE(GpiMove(hps, &a));
        ASSERT_EQ(GpiBox(hps, DRO_OUTLINE, &b, 0, 0), GPI_OK);
        QImage once = PmClientSurface(client);
        EXPECT_EQ(Changed(before, once), c.outlinePixels);
        // The corner given first, in PM coordinates (y up): image row H-1-y.
        if (c.a.x < W && c.a.y < H) {
            EXPECT_EQ(once.pixel(c.a.x, H - 1 - c.a.y),
                      before.pixel(c.a.x, H - 1 - c.a.y) ^ 0x00ffffffu);
        }
        ASSERT_EQ(GpiBox(hps, DRO_OUTLINE, &b, 0, 0), GPI_OK) << "current position stays";
        EXPECT_EQ(PmClientSurface(client), before);
        ASSERT_TRUE(GpiSetMix(hps, FM_DEFAULT));
    }
    EXPECT_FALSE(GpiSetMix(hps, 99));
    POINTL p{1, 1};
    EXPECT_EQ(GpiBox(hps, 77, &p, 0, 0), GPI_ERROR);
}

TEST_F(PaintingTest, OverpaintDrawsTheColour) {
    FillPattern();
    GpiSetMix(hps, FM_DEFAULT);
    GpiSetColor(hps, CLR_WHITE);
    POINTL a{0, 0}, b{3, 2};
    GpiMove(hps, &a);
    GpiBox(hps, DRO_OUTLINE, &b, 0, 0);
    QImage s = PmClientSurface(client);
    EXPECT_EQ(s.pixel(0, H - 1), 0xffffffffu);
    EXPECT_EQ(s.pixel(3, H - 3), 0xffffffffu);
    EXPECT_NE(s.pixel(1, H - 2), 0xffffffffu) << "outline only";
}

TEST_F(PaintingTest, EraseBackgroundComesBeforePaintAndTrueFillsIt) {
    for (LONG answer : {1, 0}) {
        SCOPED_TRACE(answer);
        FillPattern();
        const QImage before = PmClientSurface(client);
        eraseAnswer = answer;
        Recorded().clear();
        ASSERT_TRUE(WinPostMsg(client, WM_USER + 1, nullptr, nullptr));
        ASSERT_TRUE(WinInvalidateRect(frame, nullptr, FALSE));
        ASSERT_TRUE(WinInvalidateRect(client, nullptr, FALSE)) << "one paint for both";
        vortexa::testing::DrainQueue(hab);
        EXPECT_EQ(RecordedOf({WM_USER + 1, WM_ERASEBACKGROUND, WM_PAINT}),
                  (std::vector<ULONG>{WM_USER + 1, WM_ERASEBACKGROUND, WM_PAINT}));
        QImage after = PmClientSurface(client);
        if (answer)
            EXPECT_EQ(after.pixel(W / 2, H / 2), 0xffffffffu);
        else
            EXPECT_EQ(after, before);
    }
}

TEST_F(PaintingTest, DiveBlitLandsInTheClientAtItsScreenCorner) {
    POINTL corner{0, 0};
    ASSERT_TRUE(WinMapWindowPoints(client, HWND_DESKTOP, &corner, 1));
    HDIVE dive = 0;
    ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), ULONG(DIVE_SUCCESS));
    // A 2 x 2 image: row 0 (bottom when inverted) indices 1, 2; row 1 indices 3, 4.
    std::vector<BYTE> image = {1, 2, 3, 4};
    image.resize(4 + 2048);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_LUT8, 2, 2, 2, image.data()),
              ULONG(DIVE_SUCCESS));
    std::vector<ULONG> palette(256, 0x01000000);
    palette[1] = 0x01ff0000;
    palette[2] = 0x0100ff00;
    palette[3] = 0x010000ff;
    palette[4] = 0x01ffffff;
    ASSERT_EQ(DiveSetSourcePalette(dive, 0, 256, reinterpret_cast<PBYTE>(palette.data())),
              ULONG(DIVE_SUCCESS));
    RECTL visible{0, 0, W, H};
    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof setup;
    setup.fInvert = 1;
    setup.fccSrcColorFormat = FOURCC_LUT8;
    setup.ulSrcWidth = 2;
    setup.ulSrcHeight = 2;
    setup.ulDstWidth = W;
    setup.ulDstHeight = H;
    setup.lScreenPosX = corner.x;
    setup.lScreenPosY = corner.y;
    setup.ulNumDstRects = 1;
    setup.pVisDstRects = &visible;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), ULONG(DIVE_SUCCESS));
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), ULONG(DIVE_SUCCESS));
    QImage s = PmClientSurface(client);
    EXPECT_EQ(s.pixel(0, H - 1), 0xffff0000u) << "image row 0 along the bottom edge";
    EXPECT_EQ(s.pixel(W - 1, H - 1), 0xff00ff00u);
    EXPECT_EQ(s.pixel(0, 0), 0xff0000ffu);
    EXPECT_EQ(s.pixel(W - 1, 0), 0xffffffffu);
    DiveFreeImageBuffer(dive, buffer);
    DiveClose(dive);
}

TEST_F(PaintingTest, VisibleRegionIsTheClientWhileShown) {
    HRGN rgn = GpiCreateRegion(hps, 0, nullptr);
    ASSERT_NE(rgn, NULLHANDLE);
    RECTL rects[50];
    RGNRECT ctl{0, 50, 0, RECTDIR_LFRT_TOPBOT};
    EXPECT_EQ(WinQueryVisibleRegion(client, rgn), RGN_RECT);
    ASSERT_TRUE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, rects));
    ASSERT_EQ(ctl.crcReturned, 1u);
    EXPECT_EQ(rects[0].xLeft, 0);
    EXPECT_EQ(rects[0].yBottom, 0);
    EXPECT_EQ(rects[0].xRight, W);
    EXPECT_EQ(rects[0].yTop, H);

    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        if (minimise)
            PmWidgetOf(frame)->showMinimized();
        else
            ASSERT_TRUE(WinShowWindow(frame, FALSE));
        QCoreApplication::processEvents();
        EXPECT_EQ(WinQueryVisibleRegion(client, rgn), RGN_NULL);
        ctl = RGNRECT{0, 50, 99, RECTDIR_LFRT_TOPBOT};
        ASSERT_TRUE(GpiQueryRegionRects(hps, rgn, nullptr, &ctl, rects));
        EXPECT_EQ(ctl.crcReturned, 0u);
        PmWidgetOf(frame)->showNormal();
        QCoreApplication::processEvents();
    }
    // A region of several rectangles hands out at most crc of them, from ircStart.
    RECTL three[3] = {{0, 0, 2, 2}, {0, 10, 2, 12}, {5, 10, 7, 12}};
    HRGN many = GpiCreateRegion(hps, 3, three);
    ctl = RGNRECT{0, 2, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, many, nullptr, &ctl, rects));
    ASSERT_EQ(ctl.crcReturned, 2u);
    EXPECT_EQ(rects[0].yTop, 12) << "top to bottom, left to right";
    EXPECT_EQ(rects[1].xLeft, 5);
    RECTL bound;
    ctl = RGNRECT{3, 50, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(hps, many, &bound, &ctl, rects));
    EXPECT_EQ(ctl.crcReturned, 1u);
    EXPECT_EQ(bound.xRight, 7);
    EXPECT_EQ(bound.yBottom, 0);
    EXPECT_TRUE(GpiDestroyRegion(hps, many));
    EXPECT_TRUE(GpiDestroyRegion(hps, rgn));
}

} // namespace
