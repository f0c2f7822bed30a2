// The whole program on Qt's offscreen platform, in-process: start-up, the first render on
// screen, zoom, history, recolouring, the stored window place, and the end of the program.
#include "display/program_driver_testing.h"
#include "display/sizing.h"
#include "engine/render_job.h"
#include "engine/view.h"
#include "palette/palette.h"
#include "palette/random.h"
#include "platform/dive/dive_target.h"
#include "resources/dialog.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <memory>

using program_testing::LineLog;
using program_testing::ProgramDriver;

namespace {

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { program_testing::UseFreshConfigFolder(); }
};

QWidget* Client() {
    return PmWidgetOf(renderState.mainClient);
}
QWidget* Frame() {
    return PmWidgetOf(renderState.mainFrame);
}
QWidget* PanelItem(ULONG id) {
    return PmWidgetOf(WinWindowFromID(renderState.controlPanel, id));
}

// A point given in client coordinates (y upward from the bottom edge) as Qt counts it.
QPoint ClientPoint(int x, int y) {
    return QPoint(x, renderState.clientHeight - 1 - y);
}

std::string PanelText(ULONG id) {
    char text[100] = {};
    WinQueryDlgItemText(renderState.controlPanel, id, sizeof text, text);
    return text;
}

void TypeInto(ULONG id, const char* text) {
    auto* field = qobject_cast<QLineEdit*>(PanelItem(id));
    ASSERT_NE(field, nullptr) << "field " << id;
    field->selectAll();
    QTest::keyClicks(field, text);
}

void Click(ULONG id) {
    QWidget* button = PanelItem(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// True once the render thread has finished a render after the given number of idle titles.
std::function<bool()> IdleAfter(const ProgramDriver& driver, std::shared_ptr<size_t> seen) {
    return [&driver, seen] {
        return driver.TitleCount("Vortexa is idle") > *seen && driver.Title() == "Vortexa is idle";
    };
}

// The screen colour of a palette word.
QRgb Colour(uint32_t word) {
    return 0xff000000u | (word & 0x00ffffffu);
}

// Compares a surface with an image of the same size shown through a palette, image row 0 at the
// bottom. Reports the first mismatch only.
void ExpectSurfaceShows(const QImage& surface, const std::vector<uint8_t>& image, int width,
                        int height, const uint32_t* palette) {
    ASSERT_EQ(surface.width(), width);
    ASSERT_EQ(surface.height(), height);
    ASSERT_EQ(image.size(), size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.data() + size_t(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            const QRgb want = Colour(palette[row[x]]);
            const QRgb got = surface.pixel(x, y) | 0xff000000u;
            if (got != want) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                              << ", the image gives " << want;
                return;
            }
        }
    }
}

std::vector<uint8_t> CurrentImage() {
    const size_t bytes = size_t(renderState.bufferWidth) * renderState.bufferHeight;
    return std::vector<uint8_t>(renderState.imageBuffer, renderState.imageBuffer + bytes);
}

// The default view for a size rendered by the engine alone, outside the program.
std::vector<uint8_t> ReferenceImage(int width, int height) {
    DiagSink previous = SetDiagSink(nullptr);
    {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = width;
        renderState.imageHeight = height;
    }
    ResetView();
    renderState.diveInstance = 0;
    RunRenderJob();
    std::vector<uint8_t> image = CurrentImage();
    delete[] renderState.imageBuffer;
    renderState.imageBuffer = nullptr;
    renderState.diveBufferNumber = 0;
    SetDiagSink(previous);
    return image;
}

// Lines must appear in this order, others may come between them.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& line : lines) {
        if (at < wanted.size() && line == wanted[at])
            ++at;
    }
    EXPECT_EQ(at, wanted.size()) << "missing in order: \"" << (at < wanted.size() ? wanted[at] : "")
                                 << "\"";
}

// First start without a stored place: the path and the palette lines come first, the frame
// sits at the top-left corner around a 640 x 640 client, the title goes from "Working..." to
// idle, and the client shows the default view in the start-up palette, pixel for pixel.
TEST_F(ProgramTest, FirstStartShowsTheDefaultView) {
    ProgramDriver driver;
    QImage shown;
    SWP frame = {};
    size_t clsBeforeImage = 0;
    auto idle = std::make_shared<size_t>(0);
    driver.Then("first render done", IdleAfter(driver, idle), [&] {
        shown = PmClientSurface(renderState.mainClient);
        WinQueryWindowPos(renderState.mainFrame, &frame);
        clsBeforeImage = LineLog::Instance().Count("CLS");
        // With an image on screen, erasing the background does nothing.
        WinInvalidateRect(renderState.mainClient, nullptr, FALSE);
    });
    driver.Pause(100);
    driver.Do("close", [] { Frame()->close(); });
    EXPECT_EQ(driver.Run(), 0);

    const std::vector<std::string> lines = LineLog::Instance().Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(ProgramDriver::ProgramPath()) + "\n");
    EXPECT_EQ(lines[1], "DiveSetSourcePalette 0x0000\n");
    EXPECT_EQ(lines[2], "DiveSetDestinationPalette 0x0000\n");
    ExpectInOrder(lines, {"SIZE: 640x640\n", "\t\tENABLED\n", "DiveSetupBlitter: 0x0000\n",
                          "DiveAllocImageBuffer: 0\n", "DiveSetupBlitter: 0x0000\n",
                          "DiveBlitImage 0x0000\n"});
    EXPECT_EQ(LineLog::Instance().Count("CLS"), clsBeforeImage);

    ASSERT_GE(driver.Titles().size(), 2u);
    EXPECT_EQ(driver.Titles().front(), "Working...");
    EXPECT_EQ(driver.Titles().back(), "Vortexa is idle");

    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y + frame.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    EXPECT_EQ(frame.cx, FrameWidthFromClient(640));
    EXPECT_EQ(frame.cy, FrameHeightFromClient(640));

    uint32_t palette[256] = {};
    std::memset(renderState.palette, 0, sizeof renderState.palette);
    SeedRandom(4);
    GeneratePalette();
    std::memcpy(palette, renderState.palette, sizeof palette);
    ExpectSurfaceShows(shown, ReferenceImage(640, 640), 640, 640, palette);
}

// A drag on a 640 x 480 client zooms to the box, "<<" and ">>" on the panel step through the
// two views, and a click without a drag zooms nowhere.
TEST_F(ProgramTest, ZoomAndHistoryThroughTheWidgets) {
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
        [] { return renderState.clientWidth == 640 && renderState.clientHeight == 480; },
        [&] {
            rangeBefore = renderState.xRange;
            beforeDrag = PmClientSurface(renderState.mainClient);
            QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(100, 400));
            QTest::mouseMove(Client(), ClientPoint(420, 300));
        });
    QImage duringDrag;
    driver.Then(
        "box drawn", [] { return renderState.dragState == 1 && renderState.firstBox == 0; },
        [&] {
            duringDrag = PmClientSurface(renderState.mainClient);
            QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(420, 300));
        });
    awaitRender("zoomed render");
    ViewParams zoomed = {};
    driver.Do("back", [&] {
        zoomed = ViewParams{renderState.xStart, renderState.yStart, renderState.xRange};
        EXPECT_EQ(renderState.xRange, rangeBefore / 2);
        EXPECT_EQ(renderState.historyPos, 2);
        Click(IDB_BACK);
    });
    awaitRender("render after back");
    driver.Do("forward", [&] {
        EXPECT_EQ(renderState.xRange, rangeBefore);
        EXPECT_EQ(PanelText(IDE_XRANGE), "3.10000000000000008881784");
        EXPECT_EQ(renderState.historyPos, 1);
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
        EXPECT_EQ(renderState.historyPos, 2);
        EXPECT_EQ(renderState.dragState, 0);
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);

    std::vector<std::string> zoomLines;
    for (const std::string& line : LineLog::Instance().Lines())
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
TEST_F(ProgramTest, RightClickRecoloursWithoutARender) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    size_t rendersBefore = 0;
    size_t blitsBefore = 0;
    QImage before;
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        rendersBefore = LineLog::Instance().Count("DiveAllocImageBuffer");
        blitsBefore = LineLog::Instance().Count("DiveBlitImage");
        before = PmClientSurface(renderState.mainClient);
        QTest::mouseClick(Client(), Qt::RightButton, {}, ClientPoint(10, 10));
    });
    driver.Then(
        "recoloured", [&] { return LineLog::Instance().Count("DiveBlitImage") > blitsBefore; },
        [] {});
    driver.Pause(300);
    std::vector<uint8_t> image;
    uint32_t palette[256];
    QImage after;
    driver.Do("close", [&] {
        image = CurrentImage();
        std::memcpy(palette, renderState.palette, sizeof palette);
        after = PmClientSurface(renderState.mainClient);
        EXPECT_EQ(renderState.colorSeed, 5);
        EXPECT_EQ(PanelText(IDE_COLORSEED), "5");
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);

    EXPECT_EQ(LineLog::Instance().Count("DiveAllocImageBuffer"), rendersBefore);
    EXPECT_EQ(driver.TitleCount("Working..."), 1u);
    EXPECT_NE(before, after);
    ExpectSurfaceShows(after, image, 640, 640, palette);
}

// A right click during a drag blits over the box; the box is shown again at once, so the next
// move takes it off instead of leaving a stale copy on the new colours.
TEST_F(ProgramTest, RightClickDuringADragLeavesOnlyTheCurrentBox) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    size_t blits = 0;
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(100, 500));
        QTest::mouseMove(Client(), ClientPoint(300, 0));
    });
    driver.Then(
        "first box", [] { return renderState.firstBox == 0; },
        [&] {
            blits = LineLog::Instance().Count("DiveBlitImage");
            QTest::mouseClick(Client(), Qt::RightButton, {}, ClientPoint(300, 300));
        });
    driver.Then(
        "recoloured", [&] { return LineLog::Instance().Count("DiveBlitImage") > blits; },
        [] { QTest::mouseMove(Client(), ClientPoint(400, 0)); });
    std::vector<uint8_t> image;
    uint32_t palette[256];
    QImage shown;
    driver.Then(
        "second box", [] { return renderState.selBox.x2 == 400; },
        [&] {
            image = CurrentImage();
            std::memcpy(palette, renderState.palette, sizeof palette);
            shown = PmClientSurface(renderState.mainClient);
            QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(400, 0));
        });
    driver.Then("zoomed render", IdleAfter(driver, idle), [] { Frame()->close(); });
    EXPECT_EQ(driver.Run(), 0);

    // On a 640 x 640 client the first box ran from (100, 500) to (300, 300), the second runs to
    // (400, 200). Points as Qt counts rows:
    auto colourAt = [&](int x, int y) { return Colour(palette[image[size_t(y) * 640 + x]]); };
    auto shownAt = [&](int x, int y) { return shown.pixel(x, 639 - y) | 0xff000000u; };
    ASSERT_FALSE(shown.isNull());
    // The old box's right edge, inside the new box: plain image.
    EXPECT_EQ(shownAt(300, 400), colourAt(300, 400));
    // The new box's right edge and bottom edge: exclusive-or with white.
    EXPECT_EQ(shownAt(400, 400), colourAt(400, 400) ^ 0x00ffffffu);
    EXPECT_EQ(shownAt(250, 200), colourAt(250, 200) ^ 0x00ffffffu);
}

// Closing stores the frame's place and size; the next start puts it back there.
TEST_F(ProgramTest, CloseThenStartAgainRestoresTheFrame) {
    SWP closedAt = {};
    {
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        driver.Then("first render", IdleAfter(driver, idle), [] {
            Frame()->setGeometry(Frame()->geometry().translated(70, 45).adjusted(0, 0, -90, -60));
        });
        driver.Pause(200);
        driver.Do("close", [&] {
            WinQueryWindowPos(renderState.mainFrame, &closedAt);
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(), 0);
    }
    EXPECT_NE(closedAt.x, 0);
    EXPECT_EQ(closedAt.cx, FrameWidthFromClient(640) - 90);

    SWP reopenedAt = {};
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    driver.Then("first render again", IdleAfter(driver, idle), [&] {
        WinQueryWindowPos(renderState.mainFrame, &reopenedAt);
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);
    EXPECT_EQ(reopenedAt.x, closedAt.x);
    EXPECT_EQ(reopenedAt.y, closedAt.y);
    EXPECT_EQ(reopenedAt.cx, closedAt.cx);
    EXPECT_EQ(reopenedAt.cy, closedAt.cy);
}

// Closing while a long render runs and more are queued abandons the render and serves none of
// the queued requests: the program ends instead of rendering them all.
TEST_F(ProgramTest, CloseDuringALongRenderWithRequestsQueued) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    size_t rendersAtClose = 0;
    QElapsedTimer sinceClose;
    driver.Then("first render", IdleAfter(driver, idle), [] {
        TypeInto(IDE_XSTART, "-0.7454");
        TypeInto(IDE_YSTART, "0.1130");
        TypeInto(IDE_XRANGE, "0.004");
        TypeInto(IDE_ITERATIONS, "32000");
        TypeInto(IDE_WIDTH, "2048");
        TypeInto(IDE_HEIGHT, "2048");
        for (int i = 0; i < 4; ++i)
            Click(IDB_CALC);
    });
    driver.Then(
        "long render running",
        [&] { return LineLog::Instance().Count("DiveAllocImageBuffer") >= 2; },
        [&] {
            rendersAtClose = LineLog::Instance().Count("DiveAllocImageBuffer");
            EXPECT_NE(driver.Title(), "Vortexa is idle") << "the long render ended too soon";
            sinceClose.start();
            Frame()->close();
        });
    EXPECT_EQ(driver.Run(), 0);
    EXPECT_EQ(LineLog::Instance().Count("DiveAllocImageBuffer"), rendersAtClose);
    std::printf("the program ended %lld ms after the close\n",
                static_cast<long long>(sinceClose.elapsed()));
}

// Without 256 colours the program says so in a message box and ends before making a window.
TEST_F(ProgramTest, TooFewColoursEndsTheProgram) {
    program_testing::App();
    // Starts the window layer first, so that it does not replace the depth set below.
    WinTerminate(WinInitialize(0));
    BYTE formats[100];
    DIVE_CAPS caps = {};
    caps.ulStructLen = 56;
    caps.ulFormatLength = sizeof formats;
    caps.pFormatData = formats;
    DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN);
    std::vector<std::string> boxes;
    PmSetMessageBoxObserver([&boxes](const QString& caption, const QString& text) {
        boxes.push_back((caption + "|" + text).toStdString());
    });
    DiveSetScreenDepth(4);
    ProgramDriver driver;
    const int status = driver.Run();
    DiveSetScreenDepth(caps.ulDepth);
    PmSetMessageBoxObserver({});
    EXPECT_EQ(boxes, std::vector<std::string>{"   This program is unable to run.|Error: Not "
                                              "enough screen colors to run DIVE.  Must be at "
                                              "least 256 colors."});
    EXPECT_EQ(status, 1);
    const std::vector<std::string> lines = LineLog::Instance().Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(ProgramDriver::ProgramPath()) + "\n",
                                               "Dive too few colors error\n"}));
    EXPECT_EQ(renderState.mainFrame, NULLHANDLE);
}

} // namespace
