// The only place that hands work to the scheduler. Kept apart so that a thread-sanitizer
// build can compile it without instrumentation: the scheduler synchronises inside a library
// the sanitizer cannot see, and the hand-overs below tell it the order that really exists.
#pragma once

#include <tbb/task_arena.h>

#include <atomic>

typedef void (*TaskBody)(void* context, int which);

// Calls body(context, 0 .. count - 1) at once (count 2 or 4) and returns when all are done.
void RunTogether(TaskBody body, void* context, int count);

// Calls body(context, 0 .. count - 1), spread over the workers, and returns when all are done.
void RunSpread(TaskBody body, void* context, int count);

// Starts body(context, 0) on a worker of the arena and returns at once.
void StartInArena(tbb::task_arena& arena, TaskBody body, void* context);

#if defined(__SANITIZE_THREAD__)
inline std::atomic<int> taskHandOver{0};
// One read-modify-write chain through every hand-over: the sanitizer sees an order from the
// code that starts a task to the task, and from its end to the code that waits for it.
inline void HandOver() {
    taskHandOver.fetch_add(1, std::memory_order_acq_rel);
}
#else
inline void HandOver() {}
#endif
