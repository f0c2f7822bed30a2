// The whole program on Qt's offscreen platform, in-process: a resized window gets a new
// blitter set-up and shows the same image stretched over the new client.
#include "display/display_state.h"
#include "display/sizing.h"
#include "palette/palette_state.h"
#include "testing/gui/program_driver.h"

#include <array>
#include <cstring>

using namespace vortexa::testing;

namespace {

class ResizeTest : public ProgramTest {};

// Halving the client: the size line, the visible-region pair and a new set-up come in that
// order, and the repaint shows every second pixel of every second row, image row 0 at the
// bottom, because each client pixel (x, y) reads image pixel (x * 640 / 320, y * 640 / 320).
TEST_F(ResizeTest, ResizingStretchesTheImageOverTheNewClient) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    size_t linesBefore = 0;
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        linesBefore = DiagLog::Instance().Texts().size();
        // The frame shrinks by as much as the client should (Qt sizes are logical pixels).
        const qreal ratio = Client()->devicePixelRatioF();
        const int shrink = qRound((displayState.clientWidth - 320) / ratio);
        Frame()->resize(Frame()->width() - shrink, Frame()->height() - shrink);
    });
    size_t blitsAfterResize = 0;
    driver.Then(
        "client of 320 x 320",
        [] { return displayState.clientWidth == 320 && displayState.clientHeight == 320; },
        [&] {
            blitsAfterResize = DiagLog::Instance().Count("DiveBlitImage 0x0000");
            WinInvalidateRect(displayState.mainClient, nullptr, FALSE);
        });
    std::vector<uint8_t> image;
    uint32_t palette[256];
    QImage shown;
    driver.Then(
        "repainted",
        [&] { return DiagLog::Instance().Count("DiveBlitImage 0x0000") > blitsAfterResize; },
        [&] {
            image = CurrentImage();
            std::memcpy(palette, paletteState.palette, sizeof palette);
            shown = PmClientSurface(displayState.mainClient);
            Frame()->close();
        });
    EXPECT_EQ(driver.Run(), 0);

    const std::vector<std::string> all = DiagLog::Instance().Texts();
    const std::vector<std::string> after(all.begin() + linesBefore, all.end());
    const std::vector<std::string> wanted = {"SIZE: 320x320\n", "\t\tDISABLED\n", "\t\tENABLED\n",
                                             "DiveSetupBlitter: 0x0000\n"};
    size_t at = 0;
    for (const std::string& line : after)
        if (at < wanted.size() && line == wanted[at])
            ++at;
    EXPECT_EQ(at, wanted.size()) << "missing in order: " << (at < wanted.size() ? wanted[at] : "");

    ASSERT_EQ(shown.width(), 320);
    ASSERT_EQ(shown.height(), 320);
    ASSERT_EQ(image.size(), size_t(640) * 640);
    std::vector<uint8_t> halved(size_t(320) * 320);
    for (int row = 0; row < 320; ++row)
        for (int col = 0; col < 320; ++col)
            halved[size_t(row) * 320 + col] = image[size_t(row * 2) * 640 + col * 2];
    ExpectSurfaceShows(shown, halved, 320, 320, palette);
}

// A size the engine refuses (here the width field's 3, which the panel masks to 0) keeps the
// image that is on screen, and the blitter keeps describing it: the next right click shows it
// in new colours.
TEST_F(ResizeTest, ARefusedSizeKeepsTheImageOnScreen) {
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    driver.Then("first render", IdleAfter(driver, idle), [&] {
        *idle = driver.TitleCount("Vortexa is idle");
        TypeInto(IDE_WIDTH, "3");
        Click(IDB_CALC);
    });
    size_t blits = 0;
    driver.Then("refused render", IdleAfter(driver, idle), [&] {
        blits = DiagLog::Instance().Count("DiveBlitImage 0x0000");
        QTest::mouseClick(Client(), Qt::RightButton, {}, ClientPoint(5, 5));
    });
    std::vector<uint8_t> image;
    uint32_t palette[256];
    QImage shown;
    driver.Then(
        "recoloured", [&] { return DiagLog::Instance().Count("DiveBlitImage 0x0000") > blits; },
        [&] {
            EXPECT_EQ(renderState.imageWidth, 0);
            image = CurrentImage();
            std::memcpy(palette, paletteState.palette, sizeof palette);
            shown = PmClientSurface(displayState.mainClient);
            Frame()->close();
        });
    EXPECT_EQ(driver.Run(), 0);

    EXPECT_EQ(DiagLog::Instance().Count("Render refused"), 1u);
    std::string lastSetup;
    for (const std::string& line : DiagLog::Instance().Texts())
        if (line.rfind("DiveSetupBlitter", 0) == 0)
            lastSetup = line;
    EXPECT_EQ(lastSetup, "DiveSetupBlitter: 0x0000\n");
    ExpectSurfaceShows(shown, image, 640, 640, palette);
}

// A size of 0 typed into the panel: "Custom" with 0 x 0 (twice: the second time finds the size
// unchanged and only sizes the window again), and "Calc this" with a width of 2, which the
// width mask makes 0. The engine refuses the render; the statistics still describe the image
// on screen (against an area of 1 they read in the millions), and the main frame keeps its
// title bar and a client of one pel at the screen's top, where the next preset finds it.
TEST_F(ResizeTest, AZeroSizeKeepsTheFrameAndTheStatistics) {
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        ULONG button;
        int clicks;
    } cases[] = {
        {"Custom with 0 x 0", "0", "0", IDR_CUSTOM, 2},
        {"Calc this with a width of 2", "2", "640", IDB_CALC, 1},
    };
    const ULONG statistics[] = {IDE_SECONDS, IDE_SQUARED, IDE_REUSED};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshConfigFolder("display");
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        std::array<std::string, 3> before, after;
        LONG screenHeight = 0; // asked once the program runs
        auto expectSmallestFrame = [&](int click) {
            SCOPED_TRACE(click);
            SWP swp{};
            ASSERT_TRUE(WinQueryWindowPos(displayState.mainFrame, &swp));
            EXPECT_EQ(swp.cx, FrameWidthFromClient(1));
            EXPECT_EQ(swp.cy, FrameHeightFromClient(1));
            EXPECT_EQ(swp.y + swp.cy, screenHeight) << "the title bar at the screen's top";
            EXPECT_TRUE(Frame()->isVisible());
            EXPECT_EQ(displayState.clientWidth, 1);
            EXPECT_EQ(displayState.clientHeight, 1);
        };
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
            ASSERT_GT(screenHeight, 0);
            for (size_t i = 0; i < before.size(); ++i)
                before[i] = PanelText(statistics[i]);
            TypeInto(IDE_WIDTH, c.width);
            TypeInto(IDE_HEIGHT, c.height);
            Click(c.button);
        });
        // The refresh after the refused render shows the width of 0.
        driver.Then(
            "refused and refreshed",
            [] {
                return DiagLog::Instance().Count("Render refused") == 1 &&
                       PanelText(IDE_WIDTH) == "0";
            },
            [&] {
                for (size_t i = 0; i < after.size(); ++i)
                    after[i] = PanelText(statistics[i]);
                if (c.button == IDR_CUSTOM)
                    expectSmallestFrame(1);
            });
        for (int click = 2; click <= c.clicks; ++click) {
            auto blits = std::make_shared<size_t>(0);
            driver.Do("again", [blits, &c] {
                *blits = DiagLog::Instance().Count("DiveBlitImage");
                Click(c.button);
            });
            driver.Then(
                "sized again",
                [blits] { return DiagLog::Instance().Count("DiveBlitImage") > *blits; },
                [&expectSmallestFrame, click] { expectSmallestFrame(click); });
        }
        driver.Do("a preset", [] { Click(IDR_SIZE640); });
        driver.Then(
            "640 x 640 again",
            [] { return displayState.clientWidth == 640 && displayState.clientHeight == 640; },
            [&] {
                SWP swp{};
                WinQueryWindowPos(displayState.mainFrame, &swp);
                EXPECT_EQ(swp.x, 0);
                EXPECT_EQ(swp.y + swp.cy, screenHeight) << "the title bar at the screen's top";
                Frame()->close();
            });
        EXPECT_EQ(driver.Run(), 0);
        EXPECT_EQ(after, before) << "statistics after the refused render";
        EXPECT_EQ(DiagLog::Instance().Count("Render refused"), 1u);
    }
}

} // namespace
