#include "engine/fast/fast_survey.h"

#include "engine/evaluate.h"
#include "engine/fast/fast_sequence.h"
#include "engine/fast/split_rect.h"
#include "engine/fast/task_spawn.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// The rectangles still to survey, and the tasks (runners) that survey them. The render's own
// tasks go first: a runner ends as soon as one of them waits to be taken, so that its worker
// is free to take it, and runners start again once none waits.
struct SurveyPool {
    const FastJob* job;
    tbb::task_arena* arena;
    int32_t maxRunners;
    std::atomic<int32_t> runners{0};
    std::atomic<int32_t> renderWaiting{0};
    std::atomic<bool> finished{false}; // the render is done: nothing surveyed now helps
    std::mutex lock;
    struct Rect {
        int32_t x1, y1, x2, y2;
    };
    std::vector<Rect> todo; // under lock; a heap, the rectangle nearest the top first
};

namespace {

// The render needs the rows from the top down, so the survey runs ahead in that order.
bool Later(const SurveyPool::Rect& a, const SurveyPool::Rect& b) {
    return a.y1 != b.y1 ? a.y1 > b.y1 : a.x1 > b.x1;
}

void Push(SurveyPool& pool, const SurveyPool::Rect& r) {
    pool.todo.push_back(r);
    std::push_heap(pool.todo.begin(), pool.todo.end(), Later);
}

bool Stopped(const SurveyPool& pool) {
    return Aborted(*pool.job) || pool.finished.load(std::memory_order_relaxed);
}

// The counts of every pixel of the rectangles.
void CountPixels(const FastJob& job, const int32_t (*rects)[4], int count) {
    SequenceScratch& scratch = WorkerScratch();
    scratch.visits.clear();
    for (int r = 0; r < count; r++) {
        AppendPixels(scratch.visits, rects[r][0], rects[r][1], rects[r][2], rects[r][3]);
    }
    const int32_t n = static_cast<int32_t>(scratch.visits.size());
    if (scratch.ahead.size() < static_cast<size_t>(n)) {
        scratch.ahead.resize(n);
    }
    TrueCounts(job, scratch.visits.data(), n, scratch.ahead.data(), scratch);
}

// Whether the folded counts of the visits differ, from first on.
bool Differ(const uint16_t* counts, int32_t first, int32_t end, uint8_t ref) {
    for (int32_t i = first; i < end; i++) {
        if (FoldCount(counts[i]) != ref) {
            return true;
        }
    }
    return false;
}

// The border walk on true counts, in the render's growing chunks: true when it is uniform.
bool BorderUniform(const FastJob& job, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SequenceScratch& scratch = WorkerScratch();
    scratch.visits.clear();
    AppendBorder(scratch.visits, x1, y1, x2, y2);
    const int32_t n = static_cast<int32_t>(scratch.visits.size());
    if (scratch.ahead.size() < static_cast<size_t>(n)) {
        scratch.ahead.resize(n);
    }
    uint8_t ref = 0;
    for (int32_t i = 0, chunk = 16; i < n; i += chunk, chunk = std::min(chunk * 2, 256)) {
        const int32_t end = std::min(n, i + chunk);
        TrueCounts(job, scratch.visits.data() + i, end - i, scratch.ahead.data() + i, scratch);
        if (i == 0) {
            ref = FoldCount(scratch.ahead[0]);
        }
        if (Differ(scratch.ahead.data(), i, end, ref)) {
            return false;
        }
    }
    return true;
}

// Four parts at most ten columns wide: their borders in one go, then every pixel of those
// whose borders differ (as the render's own narrow parts do).
void CountNarrowParts(const FastJob& job, const int32_t (*parts)[4]) {
    SequenceScratch& scratch = WorkerScratch();
    scratch.visits.clear();
    size_t bounds[5] = {};
    for (int p = 0; p < 4; p++) {
        bounds[p] = scratch.visits.size();
        AppendBorder(scratch.visits, parts[p][0], parts[p][1], parts[p][2], parts[p][3]);
    }
    bounds[4] = scratch.visits.size();
    const int32_t n = static_cast<int32_t>(bounds[4]);
    if (scratch.ahead.size() < static_cast<size_t>(n)) {
        scratch.ahead.resize(n);
    }
    TrueCounts(job, scratch.visits.data(), n, scratch.ahead.data(), scratch);
    int32_t mixed[4][4];
    int count = 0;
    for (int p = 0; p < 4; p++) {
        const int32_t first = static_cast<int32_t>(bounds[p]);
        if (Differ(scratch.ahead.data(), first + 1, static_cast<int32_t>(bounds[p + 1]),
                   FoldCount(scratch.ahead[first]))) {
            std::copy(parts[p], parts[p] + 4, mixed[count++]);
        }
    }
    CountPixels(job, mixed, count);
}

// A rectangle too small for tasks of its own, surveyed here as the render would subdivide it.
void SurveyRect(const SurveyPool& pool, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const FastJob& job = *pool.job;
    if (Stopped(pool)) {
        return;
    }
    if (x2 - x1 < 5) {
        const int32_t rect[1][4] = {{x1, y1, x2, y2}};
        CountPixels(job, rect, 1);
        return;
    }
    if (BorderUniform(job, x1, y1, x2, y2)) {
        return;
    }
    const SplitParts split = SplitRect(x1, y1, x2, y2);
    const auto& parts = split.parts;
    if (split.h < 5) {
        CountPixels(job, parts, 4);
        return;
    }
    if (split.h < 10) {
        CountNarrowParts(job, parts);
        return;
    }
    for (int p = 0; p < 4; p++) {
        SurveyRect(pool, parts[p][0], parts[p][1], parts[p][2], parts[p][3]);
    }
}

void WakeRunners(SurveyPool& pool);

// One rectangle: its border, then its parts, which go back on the list while they are large
// enough for tasks of their own and are surveyed at once otherwise.
void SurveyStep(SurveyPool& pool, const SurveyPool::Rect& next) {
    const FastJob& job = *pool.job;
    const SplitParts split = SplitRect(next.x1, next.y1, next.x2, next.y2);
    if (next.x2 - next.x1 < 5 || static_cast<int64_t>(split.h + 1) * (split.k + 1) < job.taskArea) {
        SurveyRect(pool, next.x1, next.y1, next.x2, next.y2);
        return;
    }
    if (BorderUniform(job, next.x1, next.y1, next.x2, next.y2)) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        for (const auto& part : split.parts) {
            Push(pool, {part[0], part[1], part[2], part[3]});
        }
    }
    WakeRunners(pool);
}

void RunSurveys(SurveyPool& pool) {
    while (pool.renderWaiting.load(std::memory_order_relaxed) == 0 && !Stopped(pool)) {
        SurveyPool::Rect next;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.todo.empty()) {
                break;
            }
            std::pop_heap(pool.todo.begin(), pool.todo.end(), Later);
            next = pool.todo.back();
            pool.todo.pop_back();
        }
        SurveyStep(pool, next);
    }
    pool.runners.fetch_sub(1, std::memory_order_release);
}

// Starts runners, up to the bound, while there is work and no render task waits.
void WakeRunners(SurveyPool& pool) {
    for (;;) {
        if (pool.renderWaiting.load(std::memory_order_relaxed) > 0 || Stopped(pool)) {
            return;
        }
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.todo.empty()) {
                return;
            }
        }
        int32_t running = pool.runners.load(std::memory_order_relaxed);
        if (running >= pool.maxRunners) {
            return;
        }
        if (pool.runners.compare_exchange_weak(running, running + 1, std::memory_order_relaxed)) {
            HandOver();
            StartInArena(
                *pool.arena,
                [](void* context, int) {
                    HandOver();
                    RunSurveys(*static_cast<SurveyPool*>(context));
                    HandOver();
                },
                &pool);
        }
    }
}

} // namespace

bool WorthASurvey(const FastJob& job, int32_t workers, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2) {
    constexpr int32_t kSurveyWorkers = 12;
    constexpr int kChainedLevels = 4;
    if (workers < kSurveyWorkers || job.side == nullptr || job.pixelCount != nullptr) {
        return false;
    }
    // Every level down to the task size with a shared line: the rows form one long chain.
    int levels = 0;
    int chained = 0;
    for (int64_t w = x2 - x1, h = y2 - y1; (w / 2 + 1) * (h / 2 + 1) >= job.taskArea;
         w /= 2, h /= 2) {
        levels++;
        chained += w % 2 == 0 || h % 2 == 0 ? 1 : 0;
    }
    return levels >= kChainedLevels && chained == levels;
}

SurveyPool* OpenSurveys(const FastJob& job, tbb::task_arena& arena, int32_t workers) {
    SurveyPool* pool = new SurveyPool;
    pool->job = &job;
    pool->arena = &arena;
    pool->maxRunners = workers - 1;
    return pool;
}

void SurveyAhead(SurveyPool* pool, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        Push(*pool, {x1, y1, x2, y2});
    }
    WakeRunners(*pool);
}

void EndSurveys(SurveyPool* pool) {
    pool->finished.store(true, std::memory_order_relaxed);
}

void CloseSurveys(SurveyPool* pool) {
    // Each runner ends at its next rectangle once the render is done. A runner on this
    // thread's core gets it by the sleeps: a yield may leave the core with this thread (the
    // command-line renderer keeps cores when yielding).
    for (int32_t turns = 0; pool->runners.load(std::memory_order_acquire) != 0; turns++) {
        if (turns < 1024) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    delete pool;
}

void RenderTasksWaiting(SurveyPool* pool, int32_t count) {
    pool->renderWaiting.fetch_add(count, std::memory_order_relaxed);
}

void RenderTaskStarted(SurveyPool* pool) {
    if (pool->renderWaiting.fetch_sub(1, std::memory_order_relaxed) == 1) {
        WakeRunners(*pool);
    }
}
