#include "engine/fast/worker_pool.h"

#include "engine/fast/thread_probe.h"
#include "engine/fast/worker_cores.h"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_scheduler_observer.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> idleWorkers{true};
std::atomic<WorkerHookFn> workerPriority{nullptr};
std::atomic<bool> coreEach{false};
// Whether the pool in force has a worker for every core: only then are its workers bound, as
// fewer bound workers would all take the first cores, and two such runs side by side would
// share them while the others idled.
std::atomic<bool> coversCores{false};

} // namespace

// Workers drop to the priority the program installs (idle, like the render thread, so the
// main thread stays responsive while every core works).
class IdleWorkers : public tbb::task_scheduler_observer {
  public:
    explicit IdleWorkers(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
        observe(true);
    }
    void on_scheduler_entry(bool isWorker) override {
        thread_local bool bound = false;
        if (isWorker && !bound && coreEach.load(std::memory_order_relaxed) &&
            coversCores.load(std::memory_order_relaxed)) {
            BindThisWorkerToACore();
            bound = true;
        }
        thread_local bool idle = false;
        if (isWorker && !idle && idleWorkers.load(std::memory_order_relaxed)) {
            const WorkerHookFn lower = workerPriority.load();
            if (lower != nullptr) {
                lower();
            }
            idle = true;
        }
    }
};

namespace {

std::mutex poolLock;
int32_t wantedThreads = 0;
// Every pool made lives for the whole run, and so does its observer: the scheduler deletes
// the record of a removed observer on whichever worker last touched it, ordered only by the
// scheduler's own atomics, so a pool given up while its workers wind down would race with
// them. A run uses one thread count, tests a handful; an idle arena holds no threads.
std::vector<WorkerPool*> pools;
WorkerPool* pool = nullptr;
// The limit on the scheduler's threads, for the current pool's count.
std::unique_ptr<tbb::global_control> control;

int32_t ThreadsFor(int32_t wanted) {
    return wanted > 0 ? wanted : static_cast<int32_t>(tbb::info::default_concurrency());
}

// Says when the system let fewer workers start than were asked for.
void ReportShortPool(const WorkerPool& workers) {
    if (workers.threads == 0) {
        std::fprintf(stderr, "No render thread could be started (a thread or memory limit); "
                             "rendering on this thread alone\n");
    } else if (workers.threads < workers.wanted) {
        std::fprintf(stderr,
                     "Only %d of %d render threads could be started (a thread or memory limit); "
                     "rendering with %d\n",
                     workers.threads, workers.wanted, workers.threads);
    }
}

// A pool of as many workers as the system lets start, up to threads.
WorkerPool* MakePool(int32_t threads) {
    auto next = std::make_unique<WorkerPool>();
    next->wanted = threads;
    // Each worker needs its stack and about a megabyte of the scheduler's own; the probe asks
    // for more than that, so what it proves also holds once the scheduler has set up.
    const size_t stack = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
    next->threads = StartableThreads(threads, stack + (size_t{2} << 20));
    return next.release();
}

// The pool's arena, made under the pool's own limit; when the scheduler cannot set up, the
// pool has no workers and renders run on the plain engine.
void OpenArena(WorkerPool& workers) {
    try {
        workers.arena = std::make_unique<tbb::task_arena>(workers.threads, 0);
        workers.arena->initialize();
        workers.observer = std::make_unique<IdleWorkers>(*workers.arena);
        workers.slots = std::make_unique<FastCounterSlot[]>(workers.threads + 1);
    } catch (const std::exception&) {
        workers.observer.release(); // never removed: see pools
        workers.threads = 0;
    }
}

} // namespace

// The pool of the thread count in force, made and its limit set when it is not the current
// one. Tells nothing: a pool made ahead of the first render reports when a render uses it.
WorkerPool& PoolInForce() {
    std::lock_guard<std::mutex> lock(poolLock);
    const int32_t threads = ThreadsFor(wantedThreads);
    if (pool != nullptr && pool->wanted == threads) {
        return *pool;
    }
    WorkerPool* found = nullptr;
    for (WorkerPool* kept : pools) {
        found = kept->wanted == threads ? kept : found;
    }
    const bool fresh = found == nullptr;
    if (fresh) {
        found = MakePool(threads);
        pools.push_back(found);
    }
    // The old limit goes first: while two limits exist the smaller one holds. The arena is
    // made under its own limit, which the scheduler reads when the arena asks for workers.
    control.reset();
    if (found->threads > 0) {
        control = std::make_unique<tbb::global_control>(
            tbb::global_control::max_allowed_parallelism, static_cast<size_t>(found->threads) + 1);
    }
    if (fresh && found->threads > 0) {
        OpenArena(*found);
    }
    pool = found;
    coversCores.store(found->threads >= UsableCores(), std::memory_order_relaxed);
    return *pool;
}

void ReportShortPoolOnce(WorkerPool& workers) {
    std::lock_guard<std::mutex> lock(poolLock);
    if (!workers.reported) {
        workers.reported = true;
        ReportShortPool(workers);
    }
}

void SetPoolThreads(int32_t threads) {
    std::lock_guard<std::mutex> lock(poolLock);
    wantedThreads = threads < 0 ? 0 : (threads > 1024 ? 1024 : threads);
}

int32_t PoolThreads() {
    std::lock_guard<std::mutex> lock(poolLock);
    return ThreadsFor(wantedThreads);
}

void SetPoolWorkerHook(WorkerHookFn hook) {
    workerPriority.store(hook);
}

void SetPoolWorkersRunHook(bool run) {
    idleWorkers.store(run, std::memory_order_relaxed);
}

void SetPoolWorkerCores(bool coreEachWorker) {
    coreEach.store(coreEachWorker, std::memory_order_relaxed);
}
