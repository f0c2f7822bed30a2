// The workers of each thread count: a pool per count, made at its first use (as many workers
// as the system lets start) and kept for the whole run, with the priority hook each worker runs
// when it first joins a render.
#pragma once

#include "engine/fast/fast_job.h"

#include <tbb/task_arena.h>

#include <cstdint>
#include <memory>

class IdleWorkers;

// The workers of one thread count. The calling thread only waits, so the arena reserves no
// slot for it and the scheduler may start one worker per thread asked for.
struct WorkerPool {
    int32_t wanted;  // the thread count asked for
    int32_t threads; // the workers the system allows; 0: the render runs on the plain engine
    std::unique_ptr<tbb::task_arena> arena;
    std::unique_ptr<IdleWorkers> observer;
    std::unique_ptr<FastCounterSlot[]> slots; // one per worker, and one for outside the arena
    bool reported = false; // whether a short pool has been told (at its first render)
};

// The pool of the thread count in force, made and the scheduler's limit set when it is not the
// current one. Tells nothing: a pool made ahead of the first render reports when a render uses it.
WorkerPool& PoolInForce();

// Says once per pool, on standard error, when fewer workers could start than were asked for.
void ReportShortPoolOnce(WorkerPool& workers);

// The thread count of the pools made from now on: 0 is one per core, at most 1024; and the
// count in force.
void SetPoolThreads(int32_t threads);
int32_t PoolThreads();

// What each worker runs once, on its own thread, when it first joins a render (nullptr: none),
// and whether workers run it at all.
typedef void (*WorkerHookFn)();
void SetPoolWorkerHook(WorkerHookFn hook);
void SetPoolWorkersRunHook(bool run);

// Whether each worker, as it first joins a render, keeps to a core of its own from then on.
void SetPoolWorkerCores(bool coreEachWorker);
