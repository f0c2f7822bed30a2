#include "engine/fast/fast_engine.h"

#include "engine/evaluate.h"
#include "engine/fast/fast_job.h"
#include "engine/fast/fast_subdivide.h"
#include "engine/fast/fast_survey.h"
#include "engine/fast/side_image.h"
#include "engine/fast/spread_rows.h"
#include "engine/fast/task_spawn.h"
#include "engine/fast/worker_pool.h"
#include "engine/fast/worker_wake.h"
#include "engine/mirror.h"
#include "engine/progress.h"
#include "engine/render_state.h"

#include <tbb/task_arena.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <system_error>
#include <thread>

namespace {

const RenderEngine fastEngine = {"fast", FastRenderMirrored};
std::atomic<int64_t> chosenTaskArea{0};
std::atomic<int64_t> chosenAheadArea{0};

// The start made ahead of the first render (WarmUpFastEngine), joined before the engine's
// state is used again.
std::mutex warmLock;
std::thread warmStart;

void FinishWarmStart() {
    std::lock_guard<std::mutex> lock(warmLock);
    if (warmStart.joinable()) {
        warmStart.join();
    }
}

WorkerPool& CurrentPool() {
    FinishWarmStart();
    WorkerPool& found = PoolInForce();
    ReportShortPoolOnce(found);
    return found;
}

uint16_t* SideImage(int32_t width, int32_t height, const MirrorPlan& plan, size_t* clearBegin,
                    size_t* clearEnd, size_t* touchBegin, size_t* touchEnd) {
    FinishWarmStart();
    return KeptSideImage(width, height, plan.first, plan.last, clearBegin, clearEnd, touchBegin,
                         touchEnd);
}

// What the first render would set up, done on a thread of its own: the pool probed and
// opened, its workers started (each at the priority the hook gives), the side image mapped and
// its pages faulted in.
void WarmUp(int32_t width, int32_t height) {
    WorkerPool& workers = PoolInForce();
    if (workers.threads > 0) {
        WakeWorkers(*workers.arena, workers.threads);
    }
    PrepareSideImage(width, height);
}

// Whether the rectangle splits into no part large enough to become a task: then it renders on
// the calling thread, and a small image never starts the workers.
bool RendersWithoutTasks(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t taskArea) {
    const int64_t h = (x2 - x1) / 2;
    const int64_t k = (y2 - y1) / 2;
    return (h + 1) * (k + 1) < taskArea;
}

// Renders the rectangle on the calling thread, with one counter slot of its own.
Tally RenderHere(FastJob& job, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    static FastCounterSlot slot[1];
    slot[0].computed.store(0, std::memory_order_relaxed);
    slot[0].reused.store(0, std::memory_order_relaxed);
    slot[0].filled.store(0, std::memory_order_relaxed);
    slot[0].escapes.store(0, std::memory_order_relaxed);
    job.slots = slot;
    job.slotCount = 1;
    FastRenderRect(job, x1, y1, x2, y2);
    return SumSlots(job);
}

// The job's counters as they stood before the render plus what the workers added; unsigned
// 32-bit like the plain counters, so a huge image wraps the same way.
void StoreCounters(const RenderJob& before, const Tally& totals) {
    RenderJob& job = renderState.job;
    job.pointsComputed = before.pointsComputed + static_cast<uint32_t>(totals.computed);
    job.pointsReused = before.pointsReused + static_cast<uint32_t>(totals.reused);
    job.pointsFilled = before.pointsFilled + static_cast<uint32_t>(totals.filled);
    job.escapeCountSum = before.escapeCountSum + totals.escapes;
}

void ShowProgress(const FastJob& job, const RenderJob& before) {
    if (Aborted(job) || static_cast<uint32_t>(engineClock() - renderState.lastProgressMs) <= 600) {
        return;
    }
    StoreCounters(before, SumSlots(job));
    ReportProgress();
}

// The side image's entries to clear and those on pages to touch before a render.
struct SideWork {
    size_t clearBegin, clearEnd, touchBegin, touchEnd;
};

struct RootTask {
    const FastJob* job;
    int32_t x1, x2;
    const MirrorPlan* plan;
    SideWork side;
    std::mutex doneLock{};
    std::condition_variable doneSignal{};
    bool done = false;
};

// Clears the side image's entries given, renders the rows of the plan on the workers and
// copies the mirrored rows, and waits, showing progress meanwhile.
void RenderOnWorkers(WorkerPool& workers, const FastJob& job, const RenderJob& before, int32_t x1,
                     int32_t x2, const MirrorPlan& plan, const SideWork& sideWork) {
    RootTask root{&job, x1, x2, &plan, sideWork};
    HandOver();
    StartInArena(
        *workers.arena,
        [](void* context, int) {
            HandOver();
            RootTask& task = *static_cast<RootTask*>(context);
            const FastJob& job = *task.job;
            TouchSpread(job.side, task.side.touchBegin, task.side.touchEnd);
            ClearSpread(job.side, task.side.clearBegin, task.side.clearEnd);
            if (job.surveys != nullptr) {
                SurveyAhead(job.surveys, task.x1, task.plan->first, task.x2, task.plan->last);
            }
            FastRenderRect(job, task.x1, task.plan->first, task.x2, task.plan->last);
            if (job.surveys != nullptr) {
                EndSurveys(job.surveys);
            }
            MirrorSpread(job.image, job.width, *task.plan);
            std::lock_guard<std::mutex> lock(task.doneLock);
            task.done = true;
            // Signalled under the lock: the waiter cannot return and destroy it before.
            task.doneSignal.notify_one();
        },
        &root);
    std::unique_lock<std::mutex> lock(root.doneLock);
    while (!root.done) {
        root.doneSignal.wait_for(lock, std::chrono::milliseconds(100));
        if (!root.done) {
            lock.unlock();
            ShowProgress(job, before);
            lock.lock();
        }
    }
}

} // namespace

const RenderEngine* FastRenderEngine() {
    return &fastEngine;
}

void UseFastEngine() {
    RegisterRenderEngine(&fastEngine);
    SelectRenderEngine(&fastEngine);
}

void WarmUpFastEngine(int32_t width, int32_t height) {
    // Under an address-space limit the probe's threads, beside whatever the caller starts
    // meanwhile, could take the room the caller needs; the first render sets up then, alone.
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY) {
        return;
    }
    std::lock_guard<std::mutex> lock(warmLock);
    if (warmStart.joinable()) {
        return;
    }
    try {
        warmStart = std::thread(WarmUp, width, height);
    } catch (const std::system_error&) {
        return; // the first render sets up as it would have
    }
    // A program that ends before its first render still waits for the start.
    static const bool joinAtExit = [] { return std::atexit(FinishWarmStart) == 0; }();
    (void)joinAtExit;
}

void StartFastEngineWorkers(int32_t width, int32_t height) {
    const int64_t chosen = chosenTaskArea.load(std::memory_order_relaxed);
    // Half the rows, as a mirrored view renders: a size near the limit is left to the render.
    if (width <= 0 || height <= 0 ||
        RendersWithoutTasks(0, 0, width - 1, (height - 1) / 2,
                            chosen > 0 ? chosen : kFastTaskArea)) {
        return;
    }
    FinishWarmStart();
    // Its short-pool line, if any, still comes with the render.
    WorkerPool& workers = PoolInForce();
    if (workers.threads > 0) {
        workers.arena->enqueue([] {});
    }
}

void FinishWarmUpFastEngine() {
    FinishWarmStart();
}

void SetFastEngineThreads(int32_t threads) {
    SetPoolThreads(threads);
}

int32_t FastEngineThreads() {
    return PoolThreads();
}

void SetFastWorkerPriority(FastWorkerPriorityFn lower) {
    SetPoolWorkerHook(lower);
}

void SetFastEngineIdleWorkers(bool idle) {
    SetPoolWorkersRunHook(idle);
}

void SetFastEngineWorkerCores(bool coreEachWorker) {
    SetPoolWorkerCores(coreEachWorker);
}

void SetFastEngineTaskArea(int64_t area) {
    chosenTaskArea.store(area > 0 ? area : 0, std::memory_order_relaxed);
}

void SetFastEngineAheadArea(int64_t area) {
    chosenAheadArea.store(area, std::memory_order_relaxed);
}

void FastRenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The axis row and the side to render, as RenderMirrored chooses them; the copy runs here
    // once the workers are done.
    const MirrorPlan plan = PlanMirror(renderState.yCoord.data(), y1, y2);
    if (!RendersWithoutTasks(x1, plan.first, x2, plan.last, kFastTaskArea) &&
        CurrentPool().threads == 0) {
        RenderMirrored(x1, y1, x2, y2);
        return;
    }
    FastRenderPlanned(x1, x2, plan, nullptr, nullptr, 0);
}

void FastRenderPlanned(int32_t x1, int32_t x2, const MirrorPlan& plan, FastPixelCountFn count,
                       const void* context, int64_t taskArea) {
    const int64_t chosen = chosenTaskArea.load(std::memory_order_relaxed);
    taskArea = taskArea > 0 ? taskArea : (chosen > 0 ? chosen : kFastTaskArea);
    const bool here = RendersWithoutTasks(x1, plan.first, x2, plan.last, taskArea);
    WorkerPool* workers = here ? nullptr : &CurrentPool();
    const RenderJob before = renderState.job;
    FastJob job{};
    job.image = renderState.imageBuffer;
    job.width = before.imageWidth;
    job.height = before.imageHeight;
    job.xCoord = renderState.xCoord.data();
    job.yCoord = renderState.yCoord.data();
    job.limit = IterationLimit(before.maxIter);
    job.abort = &renderState.abortRender;
    SideWork sideWork{};
    job.side = SideImage(before.imageWidth, before.imageHeight, plan, &sideWork.clearBegin,
                         &sideWork.clearEnd, &sideWork.touchBegin, &sideWork.touchEnd);
    if (job.side != nullptr && (here || workers->threads == 0)) {
        std::memset(job.side + sideWork.clearBegin, 0,
                    (sideWork.clearEnd - sideWork.clearBegin) * sizeof(uint16_t));
    }
    job.pixelCount = count;
    job.pixelContext = context;
    job.taskArea = taskArea;
    if (here) {
        StoreCounters(before, RenderHere(job, x1, plan.first, x2, plan.last));
    } else if (workers->threads == 0) {
        // No worker could start: the parts run one after another on this thread, in an arena
        // of its own that starts none.
        Tally totals;
        tbb::task_arena alone(1, 1);
        alone.execute([&] { totals = RenderHere(job, x1, plan.first, x2, plan.last); });
        StoreCounters(before, totals);
    } else {
        for (int32_t i = 0; i <= workers->threads; i++) {
            workers->slots[i].computed.store(0, std::memory_order_relaxed);
            workers->slots[i].reused.store(0, std::memory_order_relaxed);
            workers->slots[i].filled.store(0, std::memory_order_relaxed);
            workers->slots[i].escapes.store(0, std::memory_order_relaxed);
        }
        job.slots = workers->slots.get();
        job.slotCount = workers->threads + 1;
        const int64_t ahead = chosenAheadArea.load(std::memory_order_relaxed);
        job.aheadArea = ahead < 0                               ? 0
                        : ahead > 0                             ? ahead
                        : workers->threads >= kFastAheadWorkers ? kFastAheadArea
                                                                : 0;
        if (WorthASurvey(job, workers->threads, x1, plan.first, x2, plan.last)) {
            job.surveys = OpenSurveys(job, *workers->arena, workers->threads);
        }
        RenderOnWorkers(*workers, job, before, x1, x2, plan, sideWork);
        if (job.surveys != nullptr) {
            CloseSurveys(job.surveys);
        }
        StoreCounters(before, SumSlots(job));
        return;
    }
    if (plan.count > 0) {
        MirrorRows(plan.count, plan.axisRow, plan.towardLast);
    }
}
