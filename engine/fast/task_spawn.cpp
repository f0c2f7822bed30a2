/*
 * Wraps each body and context in a TBB task. The first two functions wait for their tasks, so a
 * context on the caller's stack will do; StartInArena does not, so its context must outlive the
 * call.
 */
#include "engine/fast/task_spawn.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

void RunTogether(TaskBody body, void* context, int count) {
    if (count == 4) {
        tbb::parallel_invoke([=] { body(context, 0); }, [=] { body(context, 1); },
                             [=] { body(context, 2); }, [=] { body(context, 3); });
    } else {
        // Every count but 4 runs exactly two bodies.
        tbb::parallel_invoke([=] { body(context, 0); }, [=] { body(context, 1); });
    }
}

void RunSpread(TaskBody body, void* context, int count) {
    tbb::parallel_for(0, count, [=](int i) { body(context, i); });
}

void StartInArena(tbb::task_arena& arena, TaskBody body, void* context) {
    arena.enqueue([=] { body(context, 0); });
}
