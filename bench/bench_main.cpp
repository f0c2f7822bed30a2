// Benchmarks of the plain engine: the subdivided render against every pixel iterated, over
// the start-up view and the seven demo views at 640 x 640 and 2048 x 2048.
#include "bench/bench_views.h"
#include "engine/evaluate.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"

#include <benchmark/benchmark.h>

namespace {

void Report(benchmark::State& state, uint64_t escapeCounts, int32_t computed, int32_t reused,
            int32_t filled) {
    state.counters["computed"] = computed;
    state.counters["reused"] = reused;
    state.counters["filled"] = filled;
    // Rate over the whole run: total escape counts of the computed points per second of wall
    // time (the registrations use real time: a multi-core render barely uses this thread).
    state.counters["iter/s"] = benchmark::Counter(
        static_cast<double>(escapeCounts) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Render(benchmark::State& state, BenchView view, const RenderEngine* engine) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    SetBenchView(view, size, size);
    SelectRenderEngine(engine);
    for (auto _ : state) {
        RunRenderJob();
    }
    Report(state, renderState.job.escapeCountSum, renderState.pointsComputed.load(),
           renderState.pointsReused.load(), renderState.pointsFilled.load());
}

// The baseline: every pixel iterated in order, no subdivision and no mirror.
void BM_PerPixel(benchmark::State& state, BenchView view) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    SetBenchView(view, size, size);
    PrepareRender();
    const RenderJob& job = renderState.job;
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        uint8_t* pixel = renderState.imageBuffer;
        for (int32_t row = 0; row < job.imageHeight; row++) {
            const double py = renderState.yCoord[row];
            for (int32_t col = 0; col < job.imageWidth; col++) {
                const int32_t count = EscapeCount(renderState.xCoord[col], py, job.maxIter);
                sum += static_cast<uint64_t>(count);
                *pixel++ = FoldCount(count);
            }
        }
        benchmark::DoNotOptimize(renderState.imageBuffer);
        benchmark::ClobberMemory();
    }
    Report(state, sum, job.imageWidth * job.imageHeight, 0, 0);
}

void RegisterAll() {
    int count = 0;
    const RenderEngine* const* engines = RenderEngineList(&count);
    for (const BenchView& view : BenchViews()) {
        for (int e = 0; e < count; e++) {
            const std::string name = std::string("render/") + engines[e]->name + "/" + view.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Render, view, engines[e])
                ->Arg(640)
                ->MinTime(0.3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(name.c_str(), BM_Render, view, engines[e])
                ->Arg(2048)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
        const std::string name = "per_pixel/" + view.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_PerPixel, view)
            ->Arg(640)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name.c_str(), BM_PerPixel, view)
            ->Arg(2048)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    OpenBenchRun();
    // No window to show progress in.
    progressText = [](const char*) {};
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseBenchRun();
    return 0;
}
