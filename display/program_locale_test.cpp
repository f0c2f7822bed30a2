// The whole program under a German locale (decimal comma), in-process: its standard-output
// lines, the progress in its title, its panel and its stored window place are as under any
// locale.
#include "engine/progress.h"
#include "engine/render_job.h"
#include "testing/core/locale.h"
#include "testing/gui/program_driver.h"

#include <QRegularExpression>
#include <atomic>

using namespace vortexa::testing;

namespace {

// Before main, so before the test's Qt application exists.
const std::string germanLocale = vortexa::testing::UseGermanLocale();

class GermanProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(germanLocale, "");
        ProgramTest::SetUp();
    }
};

// Every reading of the engine's clock is a second after the last: each look shows progress.
ULONG ClockThatAlwaysShowsProgress() {
    static std::atomic<ULONG> now{0};
    return now.fetch_add(1000) + 1000;
}

TEST_F(GermanProgramTest, LinesTitlesFieldsAndStoredPlaceUseDecimalPoints) {
    const EngineClockFn savedClock = engineClock;
    engineClock = ClockThatAlwaysShowsProgress;
    std::vector<std::string> titles;
    std::string seconds;
    double typedStart = 0;
    std::string shownStart;
    SWP closedAt = {};
    {
        ProgramDriver driver;
        auto idle = std::make_shared<size_t>(0);
        driver.Then("first render", IdleAfter(driver, idle), [&] {
            seconds = PanelText(IDE_SECONDS);
            *idle = driver.TitleCount("Vortexa is idle");
            // The plain engine looks at the clock after every rectangle, so the next render
            // shows progress however fast the machine is.
            SelectRenderEngine(FindRenderEngine("plain"));
            TypeInto(IDE_XSTART, "-1.5");
            Click(IDB_CALC);
        });
        driver.Then("typed view rendered", IdleAfter(driver, idle), [&] {
            typedStart = renderState.xStart;
            shownStart = PanelText(IDE_XSTART);
            Frame()->setGeometry(Frame()->geometry().translated(70, 45).adjusted(0, 0, -90, -60));
        });
        driver.Pause(200);
        driver.Do("close", [&] {
            WinQueryWindowPos(displayState.mainFrame, &closedAt);
            Frame()->close();
        });
        EXPECT_EQ(driver.Run(), 0);
        titles = driver.Titles();
    }
    engineClock = savedClock;
    SelectRenderEngine(nullptr);

    const std::vector<std::string> lines = DiagLog::Instance().Texts();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(ProgramPath()) + "\n");
    EXPECT_EQ(lines[1], "DiveSetSourcePalette 0x0000\n");
    EXPECT_EQ(lines[2], "DiveSetDestinationPalette 0x0000\n");
    EXPECT_EQ(DiagLog::Instance().Count("SIZE: 640x640\n"), 1u);
    EXPECT_EQ(DiagLog::Instance().Count("DiveAllocImageBuffer: 0\n"), 2u);

    const QRegularExpression percent(QStringLiteral("^\\d+\\.\\d\\d%$"));
    size_t progress = 0;
    std::vector<std::string> badTitles;
    for (const std::string& title : titles) {
        if (title == "Working..." || title == "Vortexa is idle")
            continue;
        ++progress;
        if (!percent.match(QString::fromStdString(title)).hasMatch())
            badTitles.push_back(title);
    }
    EXPECT_GT(progress, 0u) << "no progress was shown";
    EXPECT_TRUE(badTitles.empty())
        << badTitles.size() << " progress titles such as \"" << badTitles.front() << "\"";

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6}$"))
                    .match(QString::fromStdString(seconds))
                    .hasMatch())
        << seconds;
    EXPECT_EQ(typedStart, -1.5);
    EXPECT_EQ(shownStart, "-1.50000000000000000000000");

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

} // namespace
