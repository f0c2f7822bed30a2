// The fast engine against the plain one: the same image bytes and the same counters for
// random views of every size, depth, limit and parity, and for chosen shapes.
#include "engine/fast/run_ahead.h"
#include "testing/core/engine_compare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

using namespace vortexa::testing;

// Centres on or near the boundary of the set, where neighbouring counts differ most. The
// first ones lie on the boundary itself (Misiurewicz points, the cusp, bulb contacts, the
// Feigenbaum point), so views around them show detail down to the last bit of a double.
const double kBoundary[][2] = {
    {-2.0, 0.0},
    {-1.5436890126920764, 0.0},
    {-1.401155189092051, 0.0},
    {-1.25, 0.0},
    {-0.75, 0.0},
    {0.25, 0.0},
    {0.0, 1.0},
    {-0.1010963638456221, 0.9562865108091415},
};
const double kCentres[][2] = {
    {-0.75, 0.1},
    {-0.7436447860, 0.1318252536},
    {-1.768778833, 0.001738996},
    {0.285, 0.01},
    {-0.7427231454648439 + 0.0003174387890625 / 2, 0.1637488348945312 + 0.0003174387890625 / 2},
    {-0.1831508196967185 + 1e-7, 1.091565334097969 + 1e-7},
    {0.2754766809984558 + 8e-6, -0.00668639865867614 + 8e-6},
};
constexpr int32_t kOnAxis = 6; // the first boundary points lie on the real axis

// Limits around the fold: counts of 511, 767 ... are stored as 0 and visited again; 40000,
// 65536 and 0 read as limits of 0 or below.
const int32_t kLimits[] = {1,    2,    3,     5,     16,    100,   255, 256,   257,  300,
                           509,  510,  511,   512,   766,   767,   768, 1000,  1023, 2048,
                           4096, 8192, 32767, 40000, 65536, 65792, 0,   66046, -3};

Case RandomCase(std::mt19937_64& random, int32_t index) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
    auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % n); };
    Case c{};
    // Mostly small images, some medium, a few large; any parity.
    const double sizeDraw = unit(random);
    if (sizeDraw < 0.55) {
        c.width = 1 + pick(48);
        c.height = 1 + pick(48);
    } else if (sizeDraw < 0.85) {
        c.width = 1 + pick(300);
        c.height = 1 + pick(300);
    } else if (sizeDraw < 0.97) {
        c.width = 300 + pick(700);
        c.height = 300 + pick(700);
    } else {
        const int32_t large[][2] = {{2048, 2048}, {2047, 2048}, {2048, 1}, {1, 2048}, {2048, 1023}};
        c.width = large[index % 5][0];
        c.height = large[index % 5][1];
    }
    // Deep views as far as the doubles go (a pitch of about one unit in the last place)
    // around boundary points; others around points near the boundary or anywhere.
    const double aspect = static_cast<double>(c.height) / c.width;
    const double where = unit(random);
    double cx = 0;
    double cy = 0;
    if (where < 0.2) {
        const int32_t k = pick(sizeof kBoundary / sizeof kBoundary[0]);
        cx = kBoundary[k][0];
        cy = kBoundary[k][1];
        c.xRange = std::pow(10.0, uniform(-15.7, -12.0)) * c.width;
    } else if (where < 0.9) {
        const bool boundary = unit(random) < 0.5;
        const int32_t k = boundary ? pick(sizeof kBoundary / sizeof kBoundary[0])
                                   : pick(sizeof kCentres / sizeof kCentres[0]);
        cx = boundary ? kBoundary[k][0] : kCentres[k][0];
        cy = boundary ? kBoundary[k][1] : kCentres[k][1];
        c.xRange = std::pow(10.0, uniform(-9.0, 0.6));
    } else {
        cx = uniform(-2.2, 0.8);
        cy = uniform(-1.3, 1.3);
        c.xRange = std::pow(10.0, uniform(-3.0, 0.6));
    }
    c.xStart = cx - c.xRange / 2;
    const double mirrorDraw = unit(random);
    if (mirrorDraw < 0.25) {
        // Centred on the real axis as the reset centres it, around a point on the axis:
        // mirrored.
        const int32_t k = pick(kOnAxis);
        c.xStart = kBoundary[k][0] - c.xRange / 2;
        c.yStart = ((-c.xRange) * c.height / c.width) / 2.0;
    } else if (mirrorDraw < 0.35) {
        // The axis anywhere in the image, between rows or on one.
        c.yStart = -c.xRange * aspect * uniform(0.0, 1.0);
    } else {
        c.yStart = cy - c.xRange * aspect / 2;
    }
    c.maxIter =
        unit(random) < 0.6 ? kLimits[pick(sizeof kLimits / sizeof kLimits[0])] : 1 + pick(40000);
    // Keep the plain reference quick: high limits on small images only.
    const double area = static_cast<double>(c.width) * c.height;
    const int32_t limit = static_cast<int16_t>(static_cast<uint16_t>(c.maxIter & 0xffff));
    if (limit > 0 && area * limit > 4e8) {
        c.maxIter = std::max<int32_t>(1, static_cast<int32_t>(4e8 / area));
        if (c.maxIter > 700 && index % 2 == 0) {
            c.maxIter = 511 + 256 * ((c.maxIter - 511) / 256); // a limit that folds to 0
        }
    }
    return c;
}

TEST_F(FastEngineTest, RandomViewsMatchThePlainEngineOnEveryCore) {
    Watchdog watchdog("random views on every core", std::chrono::seconds(600));
    std::mt19937_64 random(20260422);
    for (int32_t i = 0; i < 220; i++) {
        const Case c = RandomCase(random, i);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c)) << "case " << i;
    }
}

TEST_F(FastEngineTest, RandomViewsMatchThePlainEngineOnFewThreads) {
    Watchdog watchdog("random views on few threads", std::chrono::seconds(300));
    std::mt19937_64 random(77);
    for (int32_t threads : {1, 2, 3}) {
        for (int32_t i = 0; i < 20; i++) {
            Case c = RandomCase(random, i);
            c.threads = threads;
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c)) << "case " << i;
        }
    }
}

// The larger tasks a render takes beside busy programs split the same rectangles elsewhere
// between workers and the calling thread; the bytes and counters stay the plain engine's.
TEST_F(FastEngineTest, RandomViewsInTheBusyMachineTaskSizeMatchThePlainEngine) {
    Watchdog watchdog("random views in large tasks", std::chrono::seconds(300));
    SetFastEngineTaskArea(kFastBusyTaskArea);
    struct Reset {
        ~Reset() { SetFastEngineTaskArea(0); }
    } reset;
    std::mt19937_64 random(16384);
    for (int32_t i = 0; i < 60; i++) {
        Case c = RandomCase(random, i);
        c.threads = i % 3 == 0 ? 2 : 0;
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c)) << "case " << i;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain({2048, 2048, -2.1, -1.55, 3.1, 256, 0}));
}

// Mirrored views whose rendered half has 2^n + 1 rows, as the start-up view's: the parts wait
// for one another at every level, so idle workers survey ahead of the render (with 16 workers,
// whatever the machine). Random centres on the axis, spans and limits, and aborts at random
// moments, after which the next render must find no count the aborted survey left.
TEST_F(FastEngineTest, ChainedRowsMatchThePlainEngineWhileWorkersSurveyAhead) {
    Watchdog watchdog("chained rows with a survey", std::chrono::seconds(600));
    std::mt19937_64 random(1024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t sizes[][2] = {{2048, 2048}, {1024, 1024}, {640, 640}, {1999, 1024}, {700, 512}};
    for (int32_t i = 0; i < 20; i++) {
        Case c{};
        c.width = sizes[i % 5][0];
        c.height = sizes[i % 5][1];
        c.threads = 16;
        c.xRange = std::pow(10.0, -6.0 + 6.6 * unit(random));
        c.xStart = kBoundary[random() % kOnAxis][0] - c.xRange / 2;
        c.yStart = ((-c.xRange) * c.height / c.width) / 2.0;
        c.maxIter = i % 2 == 0 ? kLimits[random() % (sizeof kLimits / sizeof kLimits[0])]
                               : 1 + static_cast<int32_t>(random() % 3000);
        const double area = static_cast<double>(c.width) * c.height;
        if (c.maxIter > 0 && area * c.maxIter > 1e9) {
            c.maxIter = static_cast<int32_t>(1e9 / area);
        }
        if (i % 4 == 3) {
            SetFastEngineThreads(16);
            SetView(c);
            SelectRenderEngine(FastRenderEngine());
            const auto delay = std::chrono::microseconds(random() % 3000);
            std::thread aborter([delay] {
                std::this_thread::sleep_for(delay);
                renderState.abortRender.store(1);
            });
            RunRenderJob();
            aborter.join();
            renderState.abortRender.store(0);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c)) << "case " << i;
    }
}

// Mirrored views share a middle row at every level of the split, and with an odd width the
// middle column too, so parts render ahead beside the parts they wait for. Small tasks put such
// splits deep into small images too, and over these centres, spans and limits fills leave some
// lines otherwise than their true counts: both the parts kept and those rendered again give the
// plain engine's bytes and counters, for shared rows and shared centres alike.
TEST_F(FastEngineTest, PartsRenderedAheadMatchThePlainEngineWhetherKeptOrRenderedAgain) {
    Watchdog watchdog("parts rendered ahead", std::chrono::seconds(600));
    SetFastEngineTaskArea(16);
    SetFastEngineAheadArea(16);
    struct Reset {
        ~Reset() {
            SetFastEngineTaskArea(0);
            SetFastEngineAheadArea(0);
        }
    } reset;
    const AheadTally before = FastAheadTally();
    std::mt19937_64 random(4096);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t i = 0; i < 160; i++) {
        Case c{};
        // Even widths share rows only; odd ones a centre as well.
        c.width = 16 + static_cast<int32_t>(random() % 350) * 2 + i % 2;
        c.height = i % 4 < 2 ? 257 : 16 + static_cast<int32_t>(random() % 700);
        c.threads = i % 3 == 0 ? 4 : 16;
        c.xRange = std::pow(10.0, -6.0 + 6.6 * unit(random));
        c.xStart = kBoundary[random() % kOnAxis][0] - c.xRange / 2;
        c.yStart = ((-c.xRange) * c.height / c.width) / 2.0;
        c.maxIter = kLimits[random() % (sizeof kLimits / sizeof kLimits[0])];
        const double area = static_cast<double>(c.width) * c.height;
        if (c.maxIter > 0 && area * c.maxIter > 4e8) {
            c.maxIter = static_cast<int32_t>(4e8 / area);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c)) << "case " << i;
    }
    const AheadTally after = FastAheadTally();
    for (int kind = 0; kind < 2; kind++) {
        EXPECT_GT(after.ran[kind] - before.ran[kind], 100u) << "kind " << kind;
        EXPECT_GT(after.redone[kind] - before.redone[kind], 0u)
            << "kind " << kind
            << ": every line came out as expected: rendering again went untested";
    }
}

// Shapes where the order of shared lines, repeated one-row parts and the mirror matter most.
TEST_F(FastEngineTest, ChosenShapesMatchThePlainEngine) {
    Watchdog watchdog("chosen shapes", std::chrono::seconds(300));
    const double deep = 0.0003174387890625;
    const Case cases[] = {
        // The default view: mirrored about row 320, an even part of 321 rows.
        {640, 640, -2.1, -1.55, 3.1, 256, 0},
        {640, 641, -2.1, ((-3.1) * 641 / 640) / 2.0, 3.1, 256, 0},
        {2048, 2048, -2.1, -1.55, 3.1, 256, 0},
        // Even widths: the middle column shared at every level.
        {642, 642, -0.7427231454648439, 0.1637488348945312, deep, 2048, 0},
        {1000, 17, -0.7427231454648439, 0.1637488348945312, deep, 600, 0},
        // One row, one column, tiny.
        {2048, 1, -2.1, 0.0001, 3.1, 1000, 0},
        {1, 2048, -0.75, -1.2, 0.0012, 1000, 0},
        {1, 1, -0.75, 0.1, 0.1, 256, 0},
        {6, 1, -0.75, 0.1, 0.1, 510, 0},
        {11, 2, -0.75, 0.1, 0.01, 767, 0},
        // Limits where the whole interior folds to 0 and is computed again at every visit.
        {300, 300, -2.1, -1.55, 3.1, 510, 0},
        {301, 300, -1.0, -0.5, 1.0, 766, 0},
        {257, 256, -0.2, -0.2, 0.4, 32767, 0},
        // A limit that reads as 0 or below: every point counts 1.
        {512, 512, -2.1, -1.55, 3.1, 40000, 0},
        {512, 511, -2.1, -1.55, 3.1, 65536, 0},
        // The deep demo view at a pitch near the last bit of a double.
        {640, 640, -0.7436447860, 0.1318252536, 640 * 2.0e-16, 4096, 0},
        {300, 200, 0.25, 1e-14, 300 * 1e-16, 2000, 0},
        // Larger than 2048 x 2048: rendered without the side image of values computed ahead.
        {4100, 1100, -2.1, ((-3.1) * 1100 / 4100) / 2.0, 3.1, 300, 0},
        {16384, 3, -0.75, 0.0999, 0.002, 1000, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(c));
    }
}

} // namespace
