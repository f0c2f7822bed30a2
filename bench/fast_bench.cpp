// The fast engine against the plain one over the start-up view and the seven demo views at
// 640 x 640 and 2048 x 2048: plain, fast on 1, 2 and all cores, and the ideal vector loop (the
// same iteration body on every lane, no exits, no subdivision). A table with the ratios and the
// totals of the set is printed after the last view.
#include "bench/bench_views.h"
#include "bench/rates.h"
#include "engine/fast/escape_kernel.h"
#include "engine/fast/fast_engine.h"
#include "engine/render_job.h"
#include "engine/render_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TableRow {
    std::string view;
    int32_t size;
    double plain;      // seconds
    double fast1;      // seconds on one thread
    double fast2;      // seconds on two threads
    double fastN;      // seconds on every core
    double escapes;    // escape counts of the computed points: the work of the render
    double idealRate;  // iterations per second of the ideal loop on one thread
    double idealAll;   // the same on every core at once
    double kernelRate; // iterations per second of the kernel alone over the view's points
    double fast1Ideal; // fast1's rate over the ideal loop's, each run paired with a loop
};

std::vector<TableRow>& Table() {
    static std::vector<TableRow> table;
    return table;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The median of `runs` renders with the engine (and thread count) given, after one render
// that starts the workers. With overIdeal, also the median of each render's rate over the
// ideal loop's measured right after it: one core's speed drifts by a tenth and more from
// minute to minute here, and a loop measured once, minutes from the renders, moved the ratio
// as much.
double TimeRender(const char* engine, int32_t threads, int runs, double* overIdeal = nullptr) {
    SelectRenderEngine(FindRenderEngine(engine));
    SetFastEngineThreads(threads);
    if (std::string(engine) != "plain") {
        RunRenderJob();
    }
    std::vector<double> times, ratios;
    for (int r = 0; r < runs; r++) {
        const auto start = std::chrono::steady_clock::now();
        RunRenderJob();
        const double seconds = Seconds(start);
        times.push_back(seconds);
        if (overIdeal != nullptr) {
            ratios.push_back(static_cast<double>(renderState.job.escapeCountSum) / seconds /
                             IdealRate());
        }
    }
    if (overIdeal != nullptr) {
        *overIdeal = Median(ratios);
    }
    return Median(times);
}

void BM_FastAgainstPlain(benchmark::State& state, BenchView view) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const int runs = size <= 640 ? 5 : 3;
    SetBenchView(view, size, size);
    TableRow row{view.name, size, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        row.plain = TimeRender("plain", 0, size <= 640 ? runs : 1);
        row.escapes = static_cast<double>(renderState.job.escapeCountSum);
        const uint32_t computed = renderState.job.pointsComputed;
        row.fast1 = TimeRender("fast", 1, runs, &row.fast1Ideal);
        row.fast2 = TimeRender("fast", 2, runs);
        row.fastN = TimeRender("fast", 0, runs);
        if (renderState.job.pointsComputed != computed ||
            static_cast<double>(renderState.job.escapeCountSum) != row.escapes) {
            state.SkipWithError("the fast engine computed other points than the plain one");
        }
        row.idealRate = IdealRate();
        row.idealAll = IdealRateOn(FastEngineThreads());
        row.kernelRate = KernelRate();
    }
    SetFastEngineThreads(0);
    state.counters["plain_ms"] = row.plain * 1e3;
    state.counters["fast1_ms"] = row.fast1 * 1e3;
    state.counters["fastN_ms"] = row.fastN * 1e3;
    state.counters["x1"] = row.plain / row.fast1;
    state.counters["xN"] = row.plain / row.fastN;
    state.counters["eval/ideal"] = row.fast1Ideal;
    Table().push_back(row);
}

void PrintRow(const TableRow& r) {
    const double evalRate = r.escapes / r.fast1;
    const double evalAll = r.escapes / r.fastN;
    std::printf("%-8s %5d %9.1f %8.1f %8.1f %8.1f %6.1f %6.1f %6.1f %9.3g %9.3g %9.3g %5.2f %5.2f "
                "%9.3g %5.2f\n",
                r.view.c_str(), r.size, r.plain * 1e3, r.fast1 * 1e3, r.fast2 * 1e3, r.fastN * 1e3,
                r.plain / r.fast1, r.plain / r.fast2, r.plain / r.fastN, r.idealRate, evalRate,
                r.kernelRate, r.fast1Ideal > 0 ? r.fast1Ideal : evalRate / r.idealRate,
                r.kernelRate / r.idealRate, r.idealAll, evalAll / r.idealAll);
}

// The figures the whole-process table shows beside its own, as name=value lines in the file
// VORTEXA_BENCH_SUMMARY names (nothing without it).
void WriteSummary(const TableRow& set2048, const TableRow* heaviest) {
    const char* path = std::getenv("VORTEXA_BENCH_SUMMARY");
    if (path == nullptr || heaviest == nullptr) {
        return;
    }
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    std::fprintf(file, "target=%s\nthreads=%d\n", EscapeKernelTarget(), FastEngineThreads());
    std::fprintf(file, "ideal_1=%.6g\nideal_all=%.6g\n", set2048.idealRate, set2048.idealAll);
    std::fprintf(file, "set2048_all_ms=%.6g\nset2048_all_ideal=%.6g\n", set2048.fastN * 1e3,
                 set2048.escapes / set2048.fastN / set2048.idealAll);
    std::fprintf(file, "heaviest=%s\nheaviest_1_ms=%.6g\nheaviest_1_ideal=%.6g\n",
                 heaviest->view.c_str(), heaviest->fast1 * 1e3, heaviest->fast1Ideal);
    std::fclose(file);
}

void PrintTable(benchmark::State& state) {
    for (auto _ : state) {
    }
    std::printf("\nFast engine (%s, %d threads for 'all') against the plain engine; times in ms, "
                "medians\n",
                EscapeKernelTarget(), FastEngineThreads());
    std::printf("%-8s %5s %9s %8s %8s %8s %6s %6s %6s %9s %9s %9s %5s %5s %9s %5s\n", "view",
                "size", "plain", "fast 1", "fast 2", "fast all", "x1", "x2", "xall", "ideal/s",
                "fast1/s", "kernel/s", "f/id", "k/id", "idall/s", "fa/ia");
    TableRow set2048{"SET", 2048, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const TableRow* heaviest = nullptr;
    for (int32_t size : {640, 2048}) {
        TableRow sum{"SET", size, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        double idealTime = 0;
        double idealAllTime = 0;
        double kernelTime = 0;
        for (const TableRow& r : Table()) {
            if (r.size != size) {
                continue;
            }
            PrintRow(r);
            sum.plain += r.plain;
            sum.fast1 += r.fast1;
            sum.fast2 += r.fast2;
            sum.fastN += r.fastN;
            sum.escapes += r.escapes;
            // The set's rates: the set's escape counts over the time each loop would take.
            idealTime += r.escapes / r.idealRate;
            idealAllTime += r.escapes / r.idealAll;
            kernelTime += r.escapes / r.kernelRate;
            if (size == 2048 && (heaviest == nullptr || r.escapes > heaviest->escapes)) {
                heaviest = &r;
            }
        }
        if (sum.plain > 0) {
            sum.idealRate = sum.escapes / idealTime;
            sum.idealAll = sum.escapes / idealAllTime;
            sum.kernelRate = sum.escapes / kernelTime;
            PrintRow(sum);
            if (size == 2048) {
                set2048 = sum;
            }
        }
    }
    std::printf("x1, x2, xall: plain time over fast time on 1, 2 and all threads. /s: escape "
                "counts per second on one\nthread: ideal = the same iteration body on every "
                "lane without exits; fast1 = the computed points'\ncounts over the whole render; "
                "kernel = the vector kernel alone over the view's points in batches of\n64. "
                "f/id, k/id: fast1 and kernel over ideal (orbits found periodic count their whole "
                "limit;\na view's f/id: the median of its renders, each over a loop run right "
                "after it).\nidall/s: the ideal loop on every core at once; fa/ia: the render on "
                "every core over it.\n\n");
    std::fflush(stdout);
    WriteSummary(set2048, heaviest);
}

// Registered when the program starts, so these run first, in this order, the table last.
const bool registered = [] {
    RegisterRenderEngine(FastRenderEngine());
    // The plain engine runs at normal priority here; so do the workers, for a fair measure.
    SetFastEngineIdleWorkers(false);
    // Each worker on a core of its own, as vortexa-render runs them.
    SetFastEngineWorkerCores(true);
    for (int32_t size : {640, 2048}) {
        for (const BenchView& view : BenchViews()) {
            const std::string name = "fast_vs_plain/" + view.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_FastAgainstPlain, view)
                ->Arg(size)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("fast_vs_plain/table", PrintTable)->Iterations(1);
    return true;
}();

} // namespace
