// The whole program on Qt's offscreen platform, in-process, driven with the mouse: zoom by
// dragging, history steps through the panel, recolouring with the right button.
#include "display/display_state.h"
#include "palette/palette_state.h"
#include "panel/history.h"
#include "testing/gui/program_driver.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>

#include <cstring>
#include <functional>

using namespace vortexa::testing;

namespace {

class MouseTest : public ProgramTest {};

// A mouse event as the window system reports it, through Qt's own double-click detection, at a
// client point (y upward) and a time of the test's choosing.
void SystemMouse(QEvent::Type type, Qt::MouseButtons held, Qt::MouseButton button, int x, int y,
                 int timestamp) {
    QWidget* top = Client()->window();
    const QPoint local = Client()->mapTo(top, ClientPoint(x, y));
    qt_handleMouseEvent(top->windowHandle(), local, top->mapToGlobal(local), held, button, type, {},
                        timestamp);
}

void SystemClick(Qt::MouseButton button, int x, int y, int timestamp) {
    SystemMouse(QEvent::MouseButtonPress, button, button, x, y, timestamp);
    SystemMouse(QEvent::MouseButtonRelease, Qt::NoButton, button, x, y, timestamp);
}

// A drag on a 640 x 480 client zooms to the box, "<<" and ">>" on the panel step through the
// two views, and a click without a drag zooms nowhere.
TEST_F(MouseTest, ZoomAndHistoryThroughTheWidgets) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    auto awaitRender = [&](const char* name) {
        driver.Then(name, IdleAfter(driver, idle),
                    [&driver, idle] { *idle = driver.TitleCount("Vortexa is idle"); });
    };
    awaitRender("first render");
    driver.Do("custom size 640 x 480", [] {
        TypeInto(IDE_WIDTH, "640");
        TypeInto(IDE_HEIGHT, "480");
        Click(IDR_CUSTOM);
    });
    awaitRender("640 x 480 render");
    double rangeBefore = 0;
    QImage beforeDrag;
    driver.Then(
        "client of 640 x 480",
        [] { return displayState.clientWidth == 640 && displayState.clientHeight == 480; },
        [&] {
            rangeBefore = renderState.xRange;
            beforeDrag = PmClientSurface(displayState.mainClient);
            QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(100, 400));
            QTest::mouseMove(Client(), ClientPoint(420, 300));
        });
    QImage duringDrag;
    driver.Then(
        "box drawn", [] { return displayState.dragState == 1 && displayState.firstBox == 0; },
        [&] {
            duringDrag = PmClientSurface(displayState.mainClient);
            QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(420, 300));
        });
    awaitRender("zoomed render");
    ViewParams zoomed = {};
    driver.Do("back", [&] {
        zoomed = ViewParams{renderState.xStart, renderState.yStart, renderState.xRange};
        EXPECT_EQ(renderState.xRange, rangeBefore / 2);
        EXPECT_EQ(HistoryPos(), 2);
        Click(IDB_BACK);
    });
    awaitRender("render after back");
    driver.Do("forward", [&] {
        EXPECT_EQ(renderState.xRange, rangeBefore);
        EXPECT_EQ(PanelText(IDE_XRANGE), "3.10000000000000008881784");
        EXPECT_EQ(HistoryPos(), 1);
        Click(IDB_FORWARD);
    });
    awaitRender("render after forward");
    driver.Do("click without a drag", [&] {
        EXPECT_EQ(renderState.xStart, zoomed.xStart);
        EXPECT_EQ(renderState.yStart, zoomed.yStart);
        EXPECT_EQ(renderState.xRange, zoomed.xRange);
        EXPECT_EQ(PanelText(IDE_XRANGE), "1.55000000000000004440892");
        QTest::mouseClick(Client(), Qt::LeftButton, {}, ClientPoint(300, 200));
    });
    driver.Pause(200);
    driver.Do("close", [&] {
        EXPECT_EQ(renderState.xRange, zoomed.xRange);
        EXPECT_EQ(HistoryPos(), 2);
        EXPECT_EQ(displayState.dragState, 0);
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);

    std::vector<std::string> zoomLines;
    for (const std::string& line : DiagLog::Instance().Texts())
        if (line.find(" - ") != std::string::npos)
            zoomLines.push_back(line);
    EXPECT_EQ(zoomLines, std::vector<std::string>{"100;400 - 420;160\n"});

    // The box is drawn in exclusive-or over the image: its corners change, its inside does not.
    ASSERT_FALSE(duringDrag.isNull());
    const QPoint corner = QPoint(100, 480 - 1 - 400);
    EXPECT_EQ(duringDrag.pixel(corner) & 0xffffffu,
              (beforeDrag.pixel(corner) ^ 0xffffffu) & 0xffffffu);
    const QPoint inside = QPoint(260, 480 - 1 - 280);
    EXPECT_EQ(duringDrag.pixel(inside), beforeDrag.pixel(inside));
}

// The right button shows the same image bytes through the next seed's colours and starts no
// render.
TEST_F(MouseTest, RightClickRecoloursWithoutARender) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    size_t rendersBefore = 0;
    size_t blitsBefore = 0;
    QImage before;
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        rendersBefore = DiagLog::Instance().Count("DiveAllocImageBuffer");
        blitsBefore = DiagLog::Instance().Count("DiveBlitImage");
        before = PmClientSurface(displayState.mainClient);
        QTest::mouseClick(Client(), Qt::RightButton, {}, ClientPoint(10, 10));
    });
    driver.Then(
        "recoloured", [&] { return DiagLog::Instance().Count("DiveBlitImage") > blitsBefore; },
        [] {});
    driver.Pause(300);
    std::vector<uint8_t> image;
    uint32_t palette[256];
    QImage after;
    driver.Do("close", [&] {
        image = CurrentImage();
        std::memcpy(palette, paletteState.palette, sizeof palette);
        after = PmClientSurface(displayState.mainClient);
        EXPECT_EQ(paletteState.colorSeed, 5);
        EXPECT_EQ(PanelText(IDE_COLORSEED), "5");
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);

    EXPECT_EQ(DiagLog::Instance().Count("DiveAllocImageBuffer"), rendersBefore);
    EXPECT_EQ(driver.TitleCount("Working..."), 1u);
    EXPECT_NE(before, after);
    ExpectSurfaceShows(after, image, 640, 640, palette);
}

// A quick second click is a double click, which the program leaves to the default procedure: a
// double right click recolours once, and a quick second left press starts no drag. A second
// click after the double-click interval is a click again.
TEST_F(MouseTest, AQuickSecondClickIsADoubleClick) {
    App(); // the style hints are the application's
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    struct Case {
        const char* name;
        int later; // ms from the first click to the second
        int seed;  // the colour seed afterwards, from 4
        size_t zooms;
    };
    const Case cases[] = {
        {"quick", 1, 5, 0},
        {"slow", interval + 1, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vortexa::testing::FreshConfigFolder("display");
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        int time = QTest::lastMouseTimestamp + 10 * interval;
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            SystemClick(Qt::RightButton, 10, 10, time);
            SystemClick(Qt::RightButton, 10, 10, time + c.later);
            time += c.later + 10 * interval;
        });
        driver.Do("second left press held and dragged", [&] {
            EXPECT_EQ(paletteState.colorSeed, c.seed);
            EXPECT_EQ(PanelText(IDE_COLORSEED), std::to_string(c.seed));
            SystemClick(Qt::LeftButton, 100, 500, time);
            time += c.later;
            SystemMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 100, 500, time);
            SystemMouse(QEvent::MouseMove, Qt::LeftButton, Qt::NoButton, 300, 0, time + 1);
            SystemMouse(QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, 300, 0, time + 2);
            time += 10 * interval;
        });
        driver.Do("close", [&] {
            EXPECT_EQ(displayState.dragState, 0);
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(), 0);
        QTest::lastMouseTimestamp = time;

        EXPECT_EQ(DiagLog::Instance().Count("100;500 - 300;300"), c.zooms);
    }
}

// Whatever blits over a box being dragged (a right click, a repaint, the end of a render), the
// box is not left behind: the next move shows only the new box.
TEST_F(MouseTest, ABlitDuringADragLeavesOnlyTheCurrentBox) {
    struct Case {
        const char* name;
        std::function<void()> blit;
    };
    const Case cases[] = {
        {"right click",
         [] { QTest::mouseClick(Client(), Qt::RightButton, {}, ClientPoint(5, 5)); }},
        {"repaint", [] { WinInvalidateRect(displayState.mainClient, nullptr, FALSE); }},
        {"render ending", [] { Click(IDB_CALC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshConfigFolder("display");
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            *idle = driver.TitleCount("Vortexa is idle");
            QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(100, 500));
            QTest::mouseMove(Client(), ClientPoint(300, 0));
        });
        size_t blits = 0;
        driver.Then(
            "first box", [] { return displayState.firstBox == 0; },
            [&] {
                blits = DiagLog::Instance().Count("DiveBlitImage 0x0000");
                c.blit();
            });
        driver.Then(
            "blitted",
            [&] {
                return DiagLog::Instance().Count("DiveBlitImage 0x0000") > blits &&
                       driver.Title() == "Vortexa is idle";
            },
            [] { QTest::mouseMove(Client(), ClientPoint(400, 0)); });
        std::vector<uint8_t> image;
        uint32_t palette[256];
        QImage shown;
        driver.Then(
            "second box", [] { return displayState.selBox.x2 == 400; },
            [&] {
                image = CurrentImage();
                std::memcpy(palette, paletteState.palette, sizeof palette);
                shown = PmClientSurface(displayState.mainClient);
                QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(400, 0));
                Frame()->close();
            });
        EXPECT_EQ(driver.Run(), 0);

        // On a 640 x 640 client the first box ran from (100, 500) to (300, 300), the second
        // runs to (400, 200); points in client coordinates, y upward.
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(image.size(), size_t(640) * 640);
        auto colourAt = [&](int x, int y) { return Colour(palette[image[size_t(y) * 640 + x]]); };
        auto shownAt = [&](int x, int y) { return shown.pixel(x, 639 - y) | 0xff000000u; };
        // The old box's right edge and bottom edge, inside the new box: plain image.
        EXPECT_EQ(shownAt(300, 400), colourAt(300, 400));
        EXPECT_EQ(shownAt(200, 300), colourAt(200, 300));
        // The new box's right edge and bottom edge: exclusive-or with white.
        EXPECT_EQ(shownAt(400, 400), colourAt(400, 400) ^ 0x00ffffffu);
        EXPECT_EQ(shownAt(250, 200), colourAt(250, 200) ^ 0x00ffffffu);
    }
}

} // namespace
