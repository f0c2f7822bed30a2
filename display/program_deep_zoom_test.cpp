// The whole program on Qt's offscreen platform, in-process: drag boxes from the start-up view to
// below 1e-30, each deep image as vortexa-render gives its view, the history back and forward
// with the same images, "Calc this" with a new limit, and a wheel step, through the widgets.
#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "panel/history.h"
#include "testing/gui/program_driver.h"
#include "testing/gui/render_process.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <set>

using namespace vortexa::testing;

namespace {

class DeepZoomProgramTest : public ProgramTest {};

struct Shown {
    std::string view[3]; // DeepNumberText of the view of record
    BigFloat xRange;
    bool deep;
    int32_t maxIter;
    int32_t historyPos;
    std::vector<uint8_t> image;
};

Shown Record() {
    DeepView view;
    CurrentDeepView(&view);
    Shown s;
    s.view[0] = DeepNumberText(view.xStart);
    s.view[1] = DeepNumberText(view.yStart);
    s.view[2] = DeepNumberText(view.xRange);
    s.xRange = view.xRange;
    s.deep = ViewIsDeep(view, renderState.imageWidth, renderState.imageHeight);
    s.maxIter = renderState.maxIter;
    s.historyPos = HistoryPos();
    s.image = CurrentImage();
    return s;
}

// The image vortexa-render gives for the recorded view and limit at 640 x 640.
std::vector<uint8_t> Rendered(const Shown& s, const QString& dir) {
    const QString raw = dir + "/image.raw";
    const QString view = QString::fromStdString(s.view[0] + "," + s.view[1] + "," + s.view[2]);
    const Result r = RunRender({"--quiet", "--size", "640x640", "--iterations",
                                QString::number(s.maxIter), "--view", view, "--raw", raw});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray bytes = ReadAll(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t Colours(const std::vector<uint8_t>& image) {
    return std::set<uint8_t>(image.begin(), image.end()).size();
}

// The target pel of c = i on the 640 x 640 client, from the view in high precision.
void TargetPel(long* px, long* py) {
    DeepView now;
    CurrentDeepView(&now);
    BigFloat pel(mpfr_get_prec(now.xRange.get()) + 64);
    mpfr_neg(pel.get(), now.xStart.get(), MPFR_RNDN);
    mpfr_mul_ui(pel.get(), pel.get(), 640, MPFR_RNDN);
    mpfr_div(pel.get(), pel.get(), now.xRange.get(), MPFR_RNDN);
    *px = mpfr_get_si(pel.get(), MPFR_RNDD);
    mpfr_ui_sub(pel.get(), 1, now.yStart.get(), MPFR_RNDN);
    mpfr_mul_ui(pel.get(), pel.get(), 640, MPFR_RNDN);
    mpfr_div(pel.get(), pel.get(), now.xRange.get(), MPFR_RNDN);
    *py = mpfr_get_si(pel.get(), MPFR_RNDD);
}

TEST_F(DeepZoomProgramTest, DragBoxesToBelow1e30AndThroughTheHistory) {
    constexpr int kZooms = 17; // 3.1 (8 / 640)^17 is about 7e-33
    ProgramDriver driver;
    auto idle = std::make_shared<size_t>(0);
    auto awaitRender = [&](const std::string& name) {
        driver.Then(name, IdleAfter(driver, idle),
                    [&driver, idle] { *idle = driver.TitleCount("Vortexa is idle"); });
    };
    std::vector<Shown> chain;
    awaitRender("first render");
    driver.Then(
        "client of 640 x 640",
        [] { return displayState.clientWidth == 640 && displayState.clientHeight == 640; },
        [&] { chain.push_back(Record()); });
    for (int z = 1; z <= kZooms; z++) {
        driver.Do("drag " + std::to_string(z), [] {
            long px = 0;
            long py = 0;
            TargetPel(&px, &py);
            QTest::mousePress(Client(), Qt::LeftButton, {}, ClientPoint(px - 4, py + 4));
            QTest::mouseMove(Client(), ClientPoint(px + 4, py + 4));
            QTest::mouseRelease(Client(), Qt::LeftButton, {}, ClientPoint(px + 4, py + 4));
        });
        awaitRender("render " + std::to_string(z));
        driver.Do("record " + std::to_string(z), [&] { chain.push_back(Record()); });
    }
    std::vector<Shown> back;
    for (int z = kZooms - 1; z >= 0; z--) {
        driver.Do("back", [] { Click(IDB_BACK); });
        awaitRender("render after back");
        driver.Do("record back", [&] { back.push_back(Record()); });
    }
    std::vector<Shown> forward;
    for (int z = 1; z <= kZooms; z++) {
        driver.Do("forward", [] { Click(IDB_FORWARD); });
        awaitRender("render after forward");
        driver.Do("record forward", [&] { forward.push_back(Record()); });
    }
    Shown calc;
    driver.Do("calc this with a new limit", [] {
        TypeInto(IDE_ITERATIONS, "700");
        Click(IDB_CALC);
    });
    awaitRender("render after calc this");
    driver.Do("record calc", [&] { calc = Record(); });
    Shown wheel;
    driver.Do("wheel up a notch", [] {
        const QPointF at = ClientPoint(200, 300);
        QWheelEvent event(at, Client()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Client(), &event);
    });
    awaitRender("render after the wheel");
    driver.Do("close", [&] {
        wheel = Record();
        Frame()->close();
    });
    EXPECT_EQ(driver.Run(), 0);

    ASSERT_EQ(chain.size(), size_t(kZooms + 1));
    ASSERT_EQ(back.size(), size_t(kZooms));
    ASSERT_EQ(forward.size(), size_t(kZooms));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(chain[0].deep);
    EXPECT_TRUE(chain[kZooms].deep);
    EXPECT_LT(std::stod(chain[kZooms].view[2]), 1e-30);
    int deepViews = 0;
    for (int z = 0; z <= kZooms; z++) {
        SCOPED_TRACE("zoom " + std::to_string(z));
        const Shown& s = chain[z];
        EXPECT_EQ(s.historyPos, z + 1);
        EXPECT_GE(Colours(s.image), 8u) << "a flat image at x range " << s.view[2];
        if (s.deep) {
            deepViews++;
            EXPECT_TRUE(Rendered(s, dir.path()) == s.image) << "x range " << s.view[2];
        }
        // The same views and images back through the history and forward again.
        const Shown& b = z < kZooms ? back[kZooms - 1 - z] : chain[z];
        const Shown& f = z > 0 ? forward[z - 1] : chain[z];
        for (const Shown* again : {&b, &f}) {
            EXPECT_EQ(again->view[0], s.view[0]);
            EXPECT_EQ(again->view[1], s.view[1]);
            EXPECT_EQ(again->view[2], s.view[2]);
            EXPECT_EQ(again->historyPos, s.historyPos);
            EXPECT_TRUE(again->image == s.image);
        }
    }
    EXPECT_GE(deepViews, 8);

    // "Calc this" with only a new limit: the same deep view, rendered at the new limit.
    EXPECT_EQ(calc.view[0], chain[kZooms].view[0]);
    EXPECT_EQ(calc.view[2], chain[kZooms].view[2]);
    EXPECT_EQ(calc.maxIter, 700);
    EXPECT_TRUE(calc.deep);
    EXPECT_TRUE(Rendered(calc, dir.path()) == calc.image);

    // A wheel step: a history entry at half the x range, as vortexa-render gives it.
    EXPECT_EQ(wheel.historyPos, kZooms + 2);
    BigFloat twice = wheel.xRange;
    mpfr_mul_2ui(twice.get(), twice.get(), 1, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(twice.get(), calc.xRange.get()));
    EXPECT_TRUE(Rendered(wheel, dir.path()) == wheel.image);
}

} // namespace
