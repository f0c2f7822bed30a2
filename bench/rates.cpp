#include "bench/rates.h"

#include "engine/evaluate.h"

#include "engine/fast/escape_kernel.h"
#include "engine/render_state.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A grid of the view's points: every pixel at 640, every fourth row and column at 2048.
void GridPoints(std::vector<double>& px, std::vector<double>& py) {
    const RenderJob& job = renderState.job;
    const int32_t step = job.imageWidth > 1024 ? 4 : 1;
    for (int32_t row = 0; row < job.imageHeight; row += step) {
        for (int32_t col = 0; col < job.imageWidth; col += step) {
            px.push_back(renderState.xCoord[col]);
            py.push_back(renderState.yCoord[row]);
        }
    }
}

} // namespace

double KernelRate() {
    std::vector<double> px, py;
    GridPoints(px, py);
    std::vector<int32_t> counts(px.size());
    const int32_t limit = IterationLimit(renderState.job.maxIter);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < px.size(); i += 64) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(64, px.size() - i));
        EscapeCounts(px.data() + i, py.data() + i, n, limit, counts.data() + i);
    }
    const double seconds = Seconds(start);
    double sum = 0;
    for (int32_t c : counts) {
        sum += c;
    }
    return sum / seconds;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double IdealRate() {
    return IdealRateOn(1);
}

double IdealRateOn(int threads) {
    std::vector<double> px, py;
    GridPoints(px, py);
    constexpr int32_t kSteps = 1024;
    const int32_t n = static_cast<int32_t>(px.size());
    std::vector<double> rates;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; core++) {
        if (CPU_ISSET(core, &allowed)) {
            cores.push_back(core);
        }
    }
    for (int run = 0; run < 3; run++) {
        std::vector<std::thread> loops;
        const auto start = std::chrono::steady_clock::now();
        // Each loop on a core of its own, as the engine's workers run: threads made in a burst
        // are otherwise often paired on one core for tens of milliseconds.
        for (int t = 0; t < threads; t++) {
            loops.emplace_back([&, t] {
                if (threads > 1 && !cores.empty()) {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cores[static_cast<size_t>(t) % cores.size()], &one);
                    sched_setaffinity(0, sizeof one, &one);
                }
                benchmark::DoNotOptimize(IdealIterations(px.data(), py.data(), n, kSteps));
            });
        }
        for (std::thread& loop : loops) {
            loop.join();
        }
        rates.push_back(static_cast<double>(n) * kSteps * threads / Seconds(start));
    }
    return Median(rates);
}
