// The fast engine on one thread against the ideal vector loop, view by view, without the plain
// engine: the quick measure while working on the kernel (--benchmark_filter=kernel/).
// Renders and loops alternate, and the ratios are the medians of the pairs, so a machine busy
// with other work moves both sides alike.
#include "bench/bench_views.h"
#include "bench/rates.h"
#include "engine/fast/fast_engine.h"
#include "engine/render_job.h"
#include "engine/render_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

void BM_KernelAgainstIdeal(benchmark::State& state, BenchView view) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    SetBenchView(view, size, size);
    SelectRenderEngine(FastRenderEngine());
    SetFastEngineThreads(1);
    RunRenderJob();
    std::vector<double> ms, fast, kernel;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RunRenderJob();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double ideal = IdealRate();
        ms.push_back(seconds * 1e3);
        fast.push_back(static_cast<double>(renderState.job.escapeCountSum) / seconds / ideal);
        kernel.push_back(KernelRate() / ideal);
    }
    SetFastEngineThreads(0);
    state.counters["fast1_ms"] = Median(ms);
    state.counters["f/id"] = Median(fast);
    state.counters["k/id"] = Median(kernel);
}

const bool registered = [] {
    RegisterRenderEngine(FastRenderEngine());
    SetFastEngineIdleWorkers(false);
    for (int32_t size : {640, 2048}) {
        for (const BenchView& view : BenchViews()) {
            const std::string name = "kernel/" + view.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_KernelAgainstIdeal, view)
                ->Arg(size)
                ->Iterations(5)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
