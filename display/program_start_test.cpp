// The whole program on Qt's offscreen platform, in-process: start-up and the first render on
// screen, the stored window place, and the end of the program.
#include "display/display_state.h"
#include "display/sizing.h"
#include "engine/render_job.h"
#include "engine/view.h"
#include "palette/palette.h"
#include "palette/palette_state.h"
#include "palette/random.h"
#include "platform/dive/dive_target.h"
#include "testing/gui/program_driver.h"
#include "worker/worker_state.h"

#include <cstring>

using namespace vortexa::testing;

namespace {

class StartAndEndTest : public ProgramTest {};

// The default view for a size rendered by the engine alone, outside the program.
std::vector<uint8_t> ReferenceImage(int width, int height) {
    DiagSink previous = SetDiagSink(nullptr);
    {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = width;
        renderState.imageHeight = height;
    }
    ResetView();
    workerState.diveInstance = 0;
    RunRenderJob();
    std::vector<uint8_t> image = CurrentImage();
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
    workerState.diveBufferNumber = 0;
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
TEST_F(StartAndEndTest, FirstStartShowsTheDefaultView) {
    ProgramDriver driver;
    QImage shown;
    SWP frame = {};
    size_t clsBeforeImage = 0;
    size_t blitsBeforeRepaint = 0;
    auto idle = std::make_shared<size_t>(0);
    driver.Then("first render done", IdleAfter(driver, idle), [&] {
        shown = PmClientSurface(displayState.mainClient);
        WinQueryWindowPos(displayState.mainFrame, &frame);
        clsBeforeImage = DiagLog::Instance().Count("CLS");
        blitsBeforeRepaint = DiagLog::Instance().Count("DiveBlitImage 0x0000");
        // With an image on screen, a repaint blits it and erases no background.
        WinInvalidateRect(displayState.mainClient, nullptr, FALSE);
    });
    driver.Then(
        "repainted",
        [&] { return DiagLog::Instance().Count("DiveBlitImage 0x0000") > blitsBeforeRepaint; },
        [] { Frame()->close(); });
    EXPECT_EQ(driver.Run(), 0);

    const std::vector<std::string> lines = DiagLog::Instance().Texts();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(ProgramPath()) + "\n");
    EXPECT_EQ(lines[1], "DiveSetSourcePalette 0x0000\n");
    EXPECT_EQ(lines[2], "DiveSetDestinationPalette 0x0000\n");
    ExpectInOrder(lines, {"SIZE: 640x640\n", "\t\tENABLED\n", "DiveSetupBlitter: 0x0000\n",
                          "DiveAllocImageBuffer: 0\n", "DiveSetupBlitter: 0x0000\n",
                          "DiveBlitImage 0x0000\n"});
    EXPECT_EQ(DiagLog::Instance().Count("CLS"), clsBeforeImage);

    ASSERT_GE(driver.Titles().size(), 2u);
    EXPECT_EQ(driver.Titles().front(), "Working...");
    EXPECT_EQ(driver.Titles().back(), "Vortexa is idle");

    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y + frame.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    EXPECT_EQ(frame.cx, FrameWidthFromClient(640));
    EXPECT_EQ(frame.cy, FrameHeightFromClient(640));

    uint32_t palette[256] = {};
    std::memset(paletteState.palette, 0, sizeof paletteState.palette);
    SeedRandom(4);
    GeneratePalette();
    std::memcpy(palette, paletteState.palette, sizeof palette);
    ExpectSurfaceShows(shown, ReferenceImage(640, 640), 640, 640, palette);
}

// Closing stores the frame's place and size; the next start puts it back there.
TEST_F(StartAndEndTest, CloseThenStartAgainRestoresTheFrame) {
    SWP openedAt = {};
    SWP closedAt = {};
    {
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            WinQueryWindowPos(displayState.mainFrame, &openedAt);
            Frame()->setGeometry(Frame()->geometry().translated(70, 45).adjusted(0, 0, -90, -60));
        });
        driver.Pause(200);
        driver.Do("close", [&] {
            WinQueryWindowPos(displayState.mainFrame, &closedAt);
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(), 0);
    }
    // Moved right and down, and made smaller (Qt counts y downward, the profile upward).
    EXPECT_GT(closedAt.x, openedAt.x);
    EXPECT_LT(closedAt.y + closedAt.cy, openedAt.y + openedAt.cy);
    EXPECT_LT(closedAt.cx, openedAt.cx);
    EXPECT_LT(closedAt.cy, openedAt.cy);

    SWP reopenedAt = {};
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    driver.Then("first render again", IdleAfter(driver, idle), [&] {
        WinQueryWindowPos(displayState.mainFrame, &reopenedAt);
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
TEST_F(StartAndEndTest, CloseDuringALongRenderWithRequestsQueued) {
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
        [&] { return DiagLog::Instance().Count("DiveAllocImageBuffer") >= 2; },
        [&] {
            rendersAtClose = DiagLog::Instance().Count("DiveAllocImageBuffer");
            EXPECT_NE(driver.Title(), "Vortexa is idle") << "the long render ended too soon";
            sinceClose.start();
            Frame()->close();
        });
    EXPECT_EQ(driver.Run(), 0);
    EXPECT_EQ(DiagLog::Instance().Count("DiveAllocImageBuffer"), rendersAtClose);
    std::printf("the program ended %lld ms after the close\n",
                static_cast<long long>(sinceClose.elapsed()));
}

// A close as soon as the loop runs, while the render thread may still be making its queue or
// rendering the first view, still ends the program; repeated to meet both moments.
TEST_F(StartAndEndTest, CloseAtOnceEndsTheProgram) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        ProgramDriver driver;
        driver.Do("close", [] { Frame()->close(); });
        EXPECT_EQ(driver.Run(), 0);
        EXPECT_EQ(workerState.renderThreadId, 0u);
        EXPECT_EQ(workerState.diveInstance, 0u);
        EXPECT_EQ(displayState.clientPS, NULLHANDLE);
    }
}

// Without 256 colours the program says so in a message box and ends before making a window.
TEST_F(StartAndEndTest, TooFewColoursEndsTheProgram) {
    App();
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
    const std::vector<std::string> lines = DiagLog::Instance().Texts();
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(ProgramPath()) + "\n",
                                               "Dive too few colors error\n"}));
    EXPECT_EQ(displayState.mainFrame, NULLHANDLE);
}

} // namespace
