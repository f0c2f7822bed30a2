// The workers of the fast engine: an abort stops every one of them, they run at idle
// priority, and the thread count and the engine list are as asked.
#include "testing/core/engine_compare.h"
#include "testing/core/threads.h"

#include "engine/evaluate.h"
#include "engine/mirror.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace vortexa::testing;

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
    static std::atomic<uint32_t> now{0};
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

// Aborts at random moments, from another thread, as the main thread gives them. In a view of
// power-of-two size off the real axis no part shares a line with another and every sample of
// a rectangle lies on the sampling grid of its parts, so a pixel once set keeps its value: the
// abandoned image must agree with the whole one wherever it is set.
TEST_F(FastEngineTest, AbortsAtAnyMomentLeaveOnlyFinalValues) {
    Watchdog watchdog("aborts at random moments", std::chrono::seconds(300));
    const Case c{1024, 1024, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 0};
    const Outcome whole = Render("fast", c);
    std::mt19937 random(5);
    int stoppedEarly = 0;
    for (int round = 0; round < 16; round++) {
        SetFastEngineThreads(round % 4 == 0 ? 2 : 0);
        SetView(c);
        SelectRenderEngine(FastRenderEngine());
        const auto delay = std::chrono::microseconds(random() % 40000);
        // The job clears the flag when it starts: an abort before that is simply not seen.
        std::thread aborter([delay] {
            std::this_thread::sleep_for(delay);
            renderState.abortRender.store(1);
        });
        RunRenderJob();
        aborter.join();
        const Outcome partial = Collect();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(Collect().image, partial.image) << "a worker wrote after the render returned";
        ASSERT_LE(partial.computed, whole.computed);
        stoppedEarly += partial.computed < whole.computed;
        for (size_t i = 0; i < partial.image.size(); i++) {
            if (partial.image[i] != 0) {
                ASSERT_EQ(partial.image[i], whole.image[i])
                    << "round " << round << ", pixel " << i % c.width << "," << i / c.width;
            }
        }
    }
    EXPECT_GT(stoppedEarly, 0) << "no abort arrived while a render ran";
    renderState.abortRender.store(0);
}

// The priority hook runs on each worker as it joins, never on the thread that asked: the
// program installs one that drops to idle, as this one does.
void DropToIdle() {
    sched_param param{};
    sched_setscheduler(0, SCHED_IDLE, &param);
}

// Workers at idle priority get almost no time while the rest of a parallel test run keeps every
// core busy: under a sanitizer, a render of 256 x 256 that takes a second alone took 27 s there.
constexpr std::chrono::seconds kIdleWorkersLimit{240};

TEST_F(FastEngineTest, WorkersRenderAtIdlePriority) {
    Watchdog watchdog("idle workers", kIdleWorkersLimit);
    SetFastWorkerPriority(DropToIdle);
    SetFastEngineThreads(4);
    // A small render: while every core is busy at normal priority (a parallel test run, a
    // build beside it), idle workers get a sliver of a core, and a large render would outlast
    // the watchdog. Any render with parts large enough to be tasks hands its work to the
    // workers, so one small enough still shows their priority.
    Render("fast", {96, 96, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 256, 4});
    bool self = true;
    EXPECT_GE(IdleThreads(&self), 1);
    EXPECT_FALSE(self) << "the thread that asked for the render keeps its priority";
    SetFastWorkerPriority(nullptr);
}

// The cores each thread of this process may run on, by thread id.
std::vector<std::pair<std::string, std::string>> ThreadCores() {
    std::vector<std::pair<std::string, std::string>> cores;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        for (std::string line; entry->d_name[0] != '.' && std::getline(status, line);) {
            if (line.rfind("Cpus_allowed_list:", 0) == 0) {
                cores.emplace_back(entry->d_name, line.substr(line.find_first_not_of(" \t", 18)));
            }
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return cores;
}

// Asked to, each worker of a pool with a worker for every core keeps to a core of its own (no
// two on one), and the thread that asked for the render stays free; by default, and in a
// pool of fewer workers (which would all take the first cores), no thread is bound.
TEST_F(FastEngineTest, WorkersKeepToCoresOfTheirOwnOnlyWhenAskedAndEveryCoreHasOne) {
    Watchdog watchdog("worker cores");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int cores = CPU_COUNT(&allowed);
    if (cores < 4) {
        GTEST_SKIP() << "needs four cores";
    }
    const std::string all = ThreadCores().front().second;
    // The same view on pools of 3 workers, one less than the cores, and one per core.
    const auto withThreads = [](int32_t threads) {
        return Case{256, 256,    -0.7427231454648439, 0.1637488348945312, 0.0003174387890625,
                    512, threads};
    };
    const auto expectNoneBound = [&](const char* when) {
        for (const auto& [thread, threadCores] : ThreadCores()) {
            EXPECT_EQ(threadCores, all) << "thread " << thread << " bound " << when;
        }
    };
    SetFastEngineThreads(3);
    Render("fast", withThreads(3));
    expectNoneBound("without being asked");
    SetFastEngineWorkerCores(true);
    ExpectSameAsPlain(withThreads(cores - 1));
    expectNoneBound("in a pool of fewer workers than cores");
    // Every worker of the pool brought up ahead, so that more than one joins however busy the
    // machine is.
    SetFastEngineThreads(cores);
    WarmUpFastEngine(256, 256);
    ExpectSameAsPlain(withThreads(cores));
    std::set<std::string> bound;
    const std::string me = std::to_string(gettid());
    for (const auto& [thread, threadCores] : ThreadCores()) {
        if (threadCores != all) {
            EXPECT_EQ(threadCores.find_first_of(",-"), std::string::npos) << threadCores;
            EXPECT_TRUE(bound.insert(threadCores).second) << "two workers on core " << threadCores;
            EXPECT_NE(thread, me) << "the asking thread was bound";
        }
    }
    EXPECT_GE(bound.size(), 2U) << "the workers that rendered stayed free";
    SetFastEngineWorkerCores(false);
}

// Started ahead, the pool's workers are up before the first render, each at the hook's
// priority; the renders after it (the size made ahead, a smaller and a larger one) give the
// plain engine's bytes and counters from the side image made ahead or a new one.
TEST_F(FastEngineTest, AWarmStartBringsTheWorkersUpBeforeTheFirstRender) {
    Watchdog watchdog("warm start", kIdleWorkersLimit);
    SetFastWorkerPriority(DropToIdle);
    SetFastEngineThreads(4);
    WarmUpFastEngine(96, 96);
    // Too small for tasks: this render waits for the start but starts no worker itself.
    ExpectSameAsPlain({1, 1, -0.75, 0.1, 0.1, 256, 4});
    bool self = true;
    EXPECT_GE(IdleThreads(&self), 1) << "no worker came up before a render needed one";
    EXPECT_FALSE(self) << "the thread that started ahead keeps its priority";
    for (const Case& c :
         {Case{96, 96, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 256, 4},
          Case{40, 40, -2.1, -0.9, 3.1, 1000, 4}, Case{200, 150, -2.1, -1.55, 3.1, 512, 4}}) {
        ExpectSameAsPlain(c);
    }
    SetFastWorkerPriority(nullptr);
}

// A start made ahead for a small image after a larger render: the side image kept from that
// render still holds its counts beyond the small size, and a larger render after the start
// must not take them for its own.
TEST_F(FastEngineTest, AWarmStartAfterALargerRenderLeavesNoCountOfIt) {
    Watchdog watchdog("warm start after a larger render");
    SetFastEngineThreads(4);
    ExpectSameAsPlain(
        {300, 300, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 4});
    WarmUpFastEngine(96, 96);
    ExpectSameAsPlain({290, 280, -0.7436447860, 0.1318252536, 0.0012, 1000, 4});
}

// Under an address-space limit nothing starts ahead: the probe's threads would take room the
// program's own start may need at that moment. The first render sets up alone, as ever.
TEST_F(FastEngineTest, NoWarmStartUnderAnAddressSpaceLimit) {
    Watchdog watchdog("no warm start under a limit", kIdleWorkersLimit);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    // Finite, but never reached (a sanitizer's shadow memory needs most of the address space).
    limited.rlim_cur = saved.rlim_max != RLIM_INFINITY ? saved.rlim_max : RLIM_INFINITY - 1;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    SetFastWorkerPriority(DropToIdle);
    SetFastEngineThreads(4);
    WarmUpFastEngine(96, 96);
    ExpectSameAsPlain({1, 1, -0.75, 0.1, 0.1, 256, 4});
    EXPECT_EQ(IdleThreads(), 0) << "workers came up ahead under the limit";
    ExpectSameAsPlain(
        {96, 96, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 256, 4});
    EXPECT_GE(IdleThreads(), 1);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    SetFastWorkerPriority(nullptr);
}

int ThreadsOfThisProcess() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        count += entry->d_name[0] != '.';
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return count;
}

// An image whose parts are all too small to be tasks renders on the calling thread: a small
// render starts no thread, and its bytes and counters are the plain engine's.
TEST_F(FastEngineTest, SmallImagesStartNoWorker) {
    SetFastEngineThreads(3);
    const int before = ThreadsOfThisProcess();
    for (const Case& c :
         {Case{1, 1, -0.75, 0.1, 0.1, 256, 0}, Case{63, 31, -2.1, -1.55, 3.1, 256, 0},
          Case{40, 40, -2.1, -0.9, 3.1, 1000, 0}}) {
        ExpectSameAsPlain(c);
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    SetFastEngineThreads(0);
}

// Started ahead of a render that would use them, the workers come up before it (each at the
// hook's priority); for a size that renders on the calling thread alone, no thread starts.
TEST_F(FastEngineTest, WorkersStartedAheadOnlyForRendersThatUseThem) {
    Watchdog watchdog("workers started ahead", kIdleWorkersLimit);
    SetFastWorkerPriority(DropToIdle);
    SetFastEngineThreads(3);
    const int before = ThreadsOfThisProcess();
    StartFastEngineWorkers(1, 1);
    StartFastEngineWorkers(40, 40);
    StartFastEngineWorkers(64, 64); // mirrored, its half renders on the calling thread
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "a thread started for a small image";
    StartFastEngineWorkers(256, 256);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (IdleThreads() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(IdleThreads(), 1) << "no worker came up before the render";
    ExpectSameAsPlain(
        {256, 256, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 512, 3});
    SetFastWorkerPriority(nullptr);
    SetFastEngineThreads(0);
}

// Renders through FastRenderPlanned with each pixel's count from a function, as an engine of
// costly pixels does, in tasks of the asked size.
int64_t askedTaskArea = 0;

int32_t CountFromTables(const void*, int32_t col, int32_t row) {
    return EscapeCount(renderState.xCoord[col], renderState.yCoord[row], renderState.job.maxIter);
}

void RenderWithTaskArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const MirrorPlan plan = PlanMirror(renderState.yCoord.data(), y1, y2);
    FastRenderPlanned(x1, x2, plan, CountFromTables, nullptr, askedTaskArea);
}

// Tasks of any size, down to every split part a task of its own, give the plain engine's
// image and counters, mirrored or not, on any parity.
TEST_F(FastEngineTest, AnyTaskSizeGivesThePlainImageAndCounters) {
    Watchdog watchdog("renders in tasks of every size");
    static const RenderEngine sized = {"sized tasks", RenderWithTaskArea};
    RegisterRenderEngine(&sized);
    const Case cases[] = {
        {128, 128, -2.1, -1.55, 3.1, 256, 4},
        {129, 130, -0.7427231454648439, 0.1637488348945312, 0.0003174387890625, 2048, 3},
        {200, 7, -0.75, 0.0999, 0.002, 767, 0},
        {6, 300, -0.75, -1.2, 0.0012, 1000, 2},
        {301, 300, -1.0, -0.5, 1.0, 766, 0},
    };
    for (const int64_t area : {int64_t{1}, int64_t{36}, int64_t{0}, int64_t{1} << 40}) {
        askedTaskArea = area;
        for (Case c : cases) {
            SCOPED_TRACE("task area " + std::to_string(area));
            const Outcome plain = Render("plain", c);
            SetFastEngineThreads(c.threads);
            ASSERT_NO_FATAL_FAILURE(ExpectSameOutcome(plain, Render("sized tasks", c), c));
        }
    }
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
