#include "engine/demo_views.h"
#include "engine/diagnostics.h"
#include "engine/evaluate.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "testing/core/watchdog.h"

#include <charconv>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace vortexa::testing;

std::string Shortest(double v) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

TEST(DemoViews, HoldExactlyTheStoredDoubles) {
    // Each value is the shortest text that reads back as the double; to_chars gives the
    // shortest form, so equal text means the very same double.
    const char* rows[DEMO_VIEW_COUNT][4] = {
        {"0.2754766809984558", "-0.00668639865867614", "1.713895637695312e-05", "255"},
        {"-1.742595650710226", "-0.01083556127709221", "1.466609776801987e-05", "256"},
        {"-0.1831508196967185", "1.091565334097969", "1.916589855067125e-07", "4096"},
        {"-1.954564999875395", "-3.139254979471e-07", "6.255873464172364e-07", "256"},
        {"-0.7771211125", "0.1206469625", "0.0067901625", "256"},
        {"-0.6729795732421876", "0.4553761044921875", "0.0056001923828125", "256"},
        {"-0.7427231454648439", "0.1637488348945312", "0.0003174387890625", "2048"},
    };
    for (int row = 0; row < DEMO_VIEW_COUNT; row++) {
        SCOPED_TRACE(row);
        const DemoView& d = demoViews[row];
        const double values[4] = {d.view.xStart, d.view.yStart, d.view.xRange, d.maxIter};
        for (int i = 0; i < 4; i++) {
            double parsed = 0;
            std::from_chars(rows[row][i], rows[row][i] + std::strlen(rows[row][i]), parsed);
            EXPECT_EQ(values[i], parsed) << rows[row][i];
            std::string want = rows[row][i];
            // to_chars writes exponents as e-05 / e-07 like the table.
            EXPECT_EQ(Shortest(values[i]), want);
        }
    }
}

struct Counters {
    int32_t computed, reused, filled;
    bool operator==(const Counters&) const = default;
};

Counters RenderDemo(int row, std::vector<uint8_t>* image) {
    {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = 640;
        renderState.imageHeight = 640;
    }
    SetDemoView(row);
    RunRenderJob();
    image->assign(renderState.imageBuffer, renderState.imageBuffer + 640 * 640);
    return {renderState.pointsComputed.load(), renderState.pointsReused.load(),
            renderState.pointsFilled.load()};
}

TEST(DemoViews, RenderCompletelyWithStableCounters) {
    // Pinned from the reference engine; rows 0, 1, 2, 4, 5 and 6 lie off the real axis and
    // render whole, row 3 spans it and renders one side.
    const Counters pinned[DEMO_VIEW_COUNT] = {
        {306480, 9158, 122700},  {307320, 9067, 120400}, {362611, 10970, 52100},
        {112779, 33277, 119580}, {313720, 9009, 112600}, {377840, 10671, 39300},
        {409532, 11042, 100},
    };
    vortexa::testing::Watchdog watchdog("the demo renders", std::chrono::seconds(100));
    DiagSink saved = SetDiagSink(nullptr);
    for (int row = 0; row < DEMO_VIEW_COUNT; row++) {
        SCOPED_TRACE(row);
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        const Counters a = RenderDemo(row, &first);
        const Counters b = RenderDemo(row, &second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(first, second);
        EXPECT_EQ(a, pinned[row]) << a.computed << " " << a.reused << " " << a.filled;
        // Every pixel is set; with limits of 510 and more a computed count can store 0, and
        // then only where that count folds to 0.
        for (int32_t y = 0; y < 640; y++) {
            for (int32_t x = 0; x < 640; x++) {
                if (first[y * 640 + x] == 0) {
                    ASSERT_GE(renderState.job.maxIter, 510);
                    ASSERT_EQ(FoldCount(EscapeCount(renderState.xCoord[x], renderState.yCoord[y],
                                                    renderState.job.maxIter)),
                              0)
                        << x << "," << y;
                }
            }
        }
    }
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
    SetDiagSink(saved);
}

} // namespace
