// The fast engine: the plain engine's images and counters from every core and vector lane.
#pragma once

#include "engine/render_job.h"

#include <cstdint>

// The engine under the name "fast", for SelectRenderEngine and the engine list.
const RenderEngine* FastRenderEngine();

// Registers "fast" beside "plain" and makes it the engine RunRenderJob uses.
void UseFastEngine();

// Threads the fast engine renders with: 0 (the default) means one per core. Takes effect with
// the next render; call it between renders. Values above 1024 are taken as 1024.
void SetFastEngineThreads(int32_t threads);

// The task size of renders that ask for none: parts of at least area pixels become tasks of
// their own; 0 (the default) is the engine's own size for an idle machine. Beside programs that
// keep most cores busy, kFastBusyTaskArea: every hand-over between workers may then wait for a
// worker that their threads keep off its core, so fewer and larger tasks end sooner (the
// start-up view at 2048 x 2048 beside one busy process per core: about 2.3 times as long as
// alone instead of 3.3), where alone they would leave cores idle.
constexpr int64_t kFastBusyTaskArea = 16384;
void SetFastEngineTaskArea(int64_t area);

// Splits whose parts have at least area pixels render the parts that wait for a line another
// part shares with them at once, beside that part, and keep them where the line comes out as
// expected (run_ahead.h): 0 (the default) is kFastAheadArea in pools of kFastAheadWorkers
// workers or more, and never in smaller ones, where no core would be free for them; below 0 is
// never. In mirrored views every level waits for a shared row (and with an odd width for a
// centre): the start-up view at 2048 x 2048 on 15 threads renders in about three quarters of
// the time, at 640 x 640 and at 2049 x 2049 in half.
constexpr int64_t kFastAheadArea = 4096;
constexpr int32_t kFastAheadWorkers = 4;
void SetFastEngineAheadArea(int64_t area);
int32_t FastEngineThreads();

// What a worker runs once, on its own thread, when it first joins a render: the program lowers
// the worker's priority there (idle, so the main thread stays responsive). None by default.
typedef void (*FastWorkerPriorityFn)();
void SetFastWorkerPriority(FastWorkerPriorityFn lower);

// Whether each worker keeps to a core of its own from its first render on (off by default),
// in pools with a worker for every core the process may use (fewer would all take the first
// cores, which two runs side by side would then share while the others idle).
// Workers that may move are woken onto cores other workers hold and stay paired there for tens
// of milliseconds; bound ones keep every core busy. Only for workers at normal priority: a bound
// idle-priority worker beside a busy program could not leave its core. Call it before the
// first render.
void SetFastEngineWorkerCores(bool coreEachWorker);

// Does the set-up of a first render of width x height ahead, on a thread of its own, while the
// caller goes on: the pool of the thread count in force with its workers started (install the
// priority hook first), and the side image. The next render, thread count query aside, waits
// for it to end. Without a thread to start, or under an address-space limit, the first render
// sets up as usual.
void WarmUpFastEngine(int32_t width, int32_t height);

// Opens the pool of the thread count in force and has the scheduler start its workers now,
// when a render of width x height would use them, so that they come up while the caller sets
// the render up (a whole-process render at 2048 x 2048: 0.5 to 1.7 ms sooner). Set the thread
// count, task size, priority hook and worker cores first. Nothing for a size that renders on
// the calling thread alone.
void StartFastEngineWorkers(int32_t width, int32_t height);

// Waits for the set-up WarmUpFastEngine started, if any. A program that ends before its first
// render calls it before it ends: the set-up loads and starts libraries whose own handlers at
// exit would otherwise run beside it (the engine's own wait at exit comes after theirs).
void FinishWarmUpFastEngine();

// Whether workers run that hook when they first join a render (the default). Benchmarks turn
// it off before their first render to measure the engine rather than its share of a busy
// machine.
void SetFastEngineIdleWorkers(bool idle);

// The render itself, with the signature of RenderMirrored: the rectangle must span the full
// image width. Runs on the caller's thread only as a waiter: the workers render, the caller
// reports progress meanwhile.
void FastRenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The same render with the rows and the mirror of `plan` (from PlanMirror or an engine's own
// rule) and each pixel's escape count from count(context, col, row) instead of the vector
// kernel over the coordinate tables. Without workers it runs on the calling thread alone.
// Parts of at least taskArea pixels become tasks of their own (0: the size for double
// pixels); pixels that cost far more ask for smaller tasks, so that a small image still keeps
// every core busy. The image and counters do not depend on it.
typedef int32_t (*FastPixelCountFn)(const void* context, int32_t col, int32_t row);
struct MirrorPlan;
void FastRenderPlanned(int32_t x1, int32_t x2, const MirrorPlan& plan, FastPixelCountFn count,
                       const void* context, int64_t taskArea);
