// Which parts of a split may run at once. Parts that share no pixel cannot affect each other:
// neither reads or writes a pixel of the other, and their counters simply add up. Parts that
// share a line keep the order 1, 2, 3, 4 between them.
//   both extents odd: all four parts are disjoint;
//   only x2 - x1 odd: 1 and 4 share a row, 2 and 3 share it too: (1 then 4) beside (2 then 3);
//   only y2 - y1 odd: 1 and 2 share a column, 3 and 4 too: (1 then 2) beside (3 then 4);
//   both even: every part touches the centre pixel, so all run in order.
#pragma once

#include "engine/fast/fast_job.h"

#include <tbb/parallel_invoke.h>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
// The scheduler's own synchronisation lives in a library the thread sanitizer cannot see;
// one read-modify-write chain on every hand-over gives it the order that really exists.
inline std::atomic<int> taskHandOver{0};
inline void HandOver() {
    taskHandOver.fetch_add(1, std::memory_order_acq_rel);
}
#else
inline void HandOver() {}
#endif

template <class Part> void RunPartsInOrder(bool xOdd, bool yOdd, Part& part) {
    auto run = [&part](int a, int b) {
        HandOver();
        part(a);
        if (b >= 0) {
            part(b);
        }
        HandOver();
    };
    HandOver();
    if (xOdd && yOdd) {
        tbb::parallel_invoke([&] { run(0, -1); }, [&] { run(1, -1); }, [&] { run(2, -1); },
                             [&] { run(3, -1); });
    } else if (xOdd) {
        tbb::parallel_invoke([&] { run(0, 3); }, [&] { run(1, 2); });
    } else if (yOdd) {
        tbb::parallel_invoke([&] { run(0, 1); }, [&] { run(2, 3); });
    } else {
        for (int p = 0; p < 4; p++) {
            part(p);
        }
    }
    HandOver();
}
