// The PNG writer against what the renderer wrote before (zlib level 6 on one thread, rows not
// filtered), over the rendered start-up view and seven demo views at 2048 x 2048: the time of
// each and the size of the new file against the old.
#include "bench/bench_views.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "png/png_write.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PngWrite(benchmark::State& state, BenchView view) {
    const int32_t size = 2048;
    SetBenchView(view, size, size);
    SelectRenderEngine(FindRenderEngine("fast")); // registered by fast_bench.cpp
    RunRenderJob();
    const std::vector<uint8_t> image(renderState.imageBuffer,
                                     renderState.imageBuffer + size_t{size} * size);
    const std::vector<uint32_t> palette(256, 0x00808080);
    size_t newBytes = 0;
    size_t oldBytes = 0;
    double oldSeconds = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png =
            EncodeIndexedPng(image.data(), size, size, palette.data(), {});
        newBytes = png.size();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> rows =
            FilterIndexedRows(image.data(), size, size, PngFilter::None);
        std::vector<uint8_t> stream(compressBound(static_cast<uLong>(rows.size())));
        uLongf streamBytes = static_cast<uLongf>(stream.size());
        compress2(stream.data(), &streamBytes, rows.data(), static_cast<uLong>(rows.size()), 6);
        oldSeconds += Seconds(start);
        oldBytes = streamBytes;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(newBytes);
    state.counters["size/zlib6"] = static_cast<double>(newBytes) / static_cast<double>(oldBytes);
    state.counters["zlib6_ms"] = oldSeconds * 1000 / static_cast<double>(state.iterations());
}

const bool registered = [] {
    for (const BenchView& view : BenchViews()) {
        benchmark::RegisterBenchmark(("png_write/" + view.name).c_str(), BM_PngWrite, view)
            ->Iterations(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
