// The fast engine against the plain one: the same image bytes and the same three counters for
// every view, size and limit, and abandoned renders that stop every worker.
#include "engine/diagnostics.h"
#include "engine/fast/fast_engine.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "platform/dos/test_watchdog.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using vortexa::testing::Watchdog;

struct Case {
    int32_t width;
    int32_t height;
    double xStart;
    double yStart;
    double xRange;
    int32_t maxIter;
    int32_t threads; // of the fast engine; 0 = every core
};

std::string Describe(const Case& c) {
    char text[200];
    std::snprintf(text, sizeof text, "%dx%d view %.17g,%.17g,%.17g maxIter %d threads %d", c.width,
                  c.height, c.xStart, c.yStart, c.xRange, c.maxIter, c.threads);
    return text;
}

struct Outcome {
    std::vector<uint8_t> image; // the pixels and the slack behind them
    uint32_t computed;
    uint32_t reused;
    uint32_t filled;
    uint64_t escapes; // escape counts of the computed points: the same points, the same counts
    int32_t publishedComputed;
    int32_t publishedReused;
    int32_t publishedFilled;
};

class FastEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        savedSink = SetDiagSink(nullptr);
        RegisterRenderEngine(FastRenderEngine());
        savedText = progressText;
        progressText = [](const char*) {};
        ASSERT_EQ(DiveOpen(&instance, TRUE, nullptr), DIVE_SUCCESS);
        renderState.diveInstance = instance;
    }
    void TearDown() override {
        SelectRenderEngine(FindRenderEngine("plain"));
        SetFastEngineThreads(0);
        DiveFreeImageBuffer(instance, renderState.diveBufferNumber.load());
        renderState.diveBufferNumber.store(0);
        delete[] renderState.imageBuffer;
        renderState.imageBuffer = nullptr;
        renderState.diveInstance = 0;
        DiveClose(instance);
        progressText = savedText;
        SetDiagSink(savedSink);
    }

    static void SetView(const Case& c) {
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        renderState.imageWidth = c.width;
        renderState.imageHeight = c.height;
        renderState.xStart = c.xStart;
        renderState.yStart = c.yStart;
        renderState.xRange = c.xRange;
        renderState.maxIter = c.maxIter;
    }

    static Outcome Collect() {
        const size_t bytes =
            static_cast<size_t>(renderState.bufferWidth) * renderState.bufferHeight + 2048;
        return {std::vector<uint8_t>(renderState.imageBuffer, renderState.imageBuffer + bytes),
                renderState.job.pointsComputed,
                renderState.job.pointsReused,
                renderState.job.pointsFilled,
                renderState.job.escapeCountSum,
                renderState.pointsComputed.load(),
                renderState.pointsReused.load(),
                renderState.pointsFilled.load()};
    }

    static Outcome Render(const char* engine, const Case& c) {
        SetView(c);
        SelectRenderEngine(FindRenderEngine(engine));
        RunRenderJob();
        return Collect();
    }

    // Renders the case with both engines and compares everything.
    static void ExpectSameAsPlain(const Case& c) {
        const Outcome plain = Render("plain", c);
        SetFastEngineThreads(c.threads);
        const Outcome fast = Render("fast", c);
        ASSERT_EQ(fast.computed, plain.computed) << Describe(c);
        ASSERT_EQ(fast.reused, plain.reused) << Describe(c);
        ASSERT_EQ(fast.filled, plain.filled) << Describe(c);
        ASSERT_EQ(fast.escapes, plain.escapes) << Describe(c);
        ASSERT_EQ(fast.publishedComputed, plain.publishedComputed) << Describe(c);
        ASSERT_EQ(fast.publishedReused, plain.publishedReused) << Describe(c);
        ASSERT_EQ(fast.publishedFilled, plain.publishedFilled) << Describe(c);
        ASSERT_EQ(fast.image.size(), plain.image.size()) << Describe(c);
        for (size_t i = 0; i < plain.image.size(); i++) {
            ASSERT_EQ(fast.image[i], plain.image[i])
                << Describe(c) << ": pixel " << i % c.width << "," << i / c.width;
        }
    }

    HDIVE instance = 0;
    DiagSink savedSink = nullptr;
    ProgressTextFn savedText = nullptr;
};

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

TEST_F(FastEngineTest, AnAbortBeforeTheRenderChangesNothing) {
    Watchdog watchdog("abort before the render");
    const Case c{256, 256, -2.1, -1.55, 3.1, 256, 0};
    SetView(c);
    ASSERT_TRUE(PrepareRender());
    static std::atomic<int> titles{0};
    titles = 0;
    progressText = [](const char*) { titles++; };
    renderState.abortRender.store(1);
    FastRenderMirrored(0, 0, c.width - 1, c.height - 1);
    const Outcome outcome = Collect();
    EXPECT_EQ(outcome.computed, 0u);
    EXPECT_EQ(outcome.reused, 0u);
    EXPECT_EQ(outcome.filled, 0u);
    EXPECT_EQ(titles.load(), 0);
    for (uint8_t byte : outcome.image) {
        ASSERT_EQ(byte, 0);
    }
}

// The first progress title sets the abort flag: every worker stops within the small group or
// border walk it is in, nothing is written after the render returns, and the next job renders
// as if nothing had happened.
TEST_F(FastEngineTest, AnAbortStopsEveryWorker) {
    Watchdog watchdog("abort during the render", std::chrono::seconds(120));
    const Case c{2048, 2048, -0.1831508196967185, 1.091565334097969, 1.916589855067125e-07,
                 4096, 0};
    static std::atomic<uint32_t> computedAtAbort{0};
    static std::atomic<int> titles{0};
    computedAtAbort = 0;
    titles = 0;
    const EngineClockFn savedClock = engineClock;
    // Every reading is a second after the last one: the first look at the clock shows progress.
    static std::atomic<ULONG> now{0};
    engineClock = [] { return now.fetch_add(1000) + 1000; };
    progressText = [](const char*) {
        if (titles++ == 0) {
            computedAtAbort = renderState.job.pointsComputed;
            renderState.abortRender.store(1);
        }
    };
    SetFastEngineThreads(0);
    SetView(c);
    SelectRenderEngine(FastRenderEngine());
    RunRenderJob();
    engineClock = savedClock;
    progressText = [](const char*) {};
    const Outcome aborted = Collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Collect().image, aborted.image) << "a worker wrote after the render returned";
    ASSERT_EQ(titles.load(), 1);
    // Each worker may finish one border walk (at most width + height samples) and one group of
    // four small rectangles (at most 5 x 5 pixels each here) after the flag is set.
    const uint32_t perWorker = (c.width + c.height + 8) + 4 * 25;
    const uint32_t bound = computedAtAbort + FastEngineThreads() * perWorker;
    EXPECT_LE(aborted.computed, bound);
    // Nothing of the abandoned render is left behind for the next one.
    ExpectSameAsPlain(
        {300, 299, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 0});
}

// Threads of this process at idle priority (SCHED_IDLE, or the weakest nice value where that
// is refused), read from /proc; `self` tells whether the calling thread is one of them.
int IdleThreads(bool* self) {
    int idle = 0;
    *self = false;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    const std::string me = std::to_string(gettid());
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(file, line);
        // After the command in parentheses: field 3 (state) first; nice is field 19, the
        // scheduling policy field 41.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::vector<std::string> f;
        for (std::string word; fields >> word;) {
            f.push_back(word);
        }
        if (f.size() > 38 && (f[38] == "5" || f[16] == "19")) {
            idle++;
            *self = *self || me == entry->d_name;
        }
    }
    closedir(tasks);
    return idle;
}

TEST_F(FastEngineTest, WorkersRenderAtIdlePriority) {
    Watchdog watchdog("idle workers");
    SetFastEngineThreads(4);
    Render("fast",
           {512, 512, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 4});
    bool self = true;
    EXPECT_GE(IdleThreads(&self), 1);
    EXPECT_FALSE(self) << "the thread that asked for the render keeps its priority";
}

TEST_F(FastEngineTest, ThreadCountAndRegistration) {
    SetFastEngineThreads(3);
    EXPECT_EQ(FastEngineThreads(), 3);
    SetFastEngineThreads(0);
    EXPECT_EQ(FastEngineThreads(), static_cast<int32_t>(std::thread::hardware_concurrency()));
    SetFastEngineThreads(-4);
    EXPECT_EQ(FastEngineThreads(), static_cast<int32_t>(std::thread::hardware_concurrency()));
    UseFastEngine();
    EXPECT_EQ(SelectedRenderEngine(), FastRenderEngine());
    EXPECT_EQ(FindRenderEngine("fast"), FastRenderEngine());
    UseFastEngine(); // registering twice keeps one entry
    int count = 0;
    const RenderEngine* const* list = RenderEngineList(&count);
    int named = 0;
    for (int i = 0; i < count; i++) {
        named += std::string(list[i]->name) == "fast";
    }
    EXPECT_EQ(named, 1);
    EXPECT_STREQ(list[0]->name, "plain");
}

} // namespace
