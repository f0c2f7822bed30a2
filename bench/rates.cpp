#include "bench/rates.h"

#include "engine/evaluate.h"

#include "engine/fast/escape_kernel.h"
#include "engine/render_state.h"

#include <benchmark/benchmark.h>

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
    const int32_t limit =
        IterationLimit(renderState.job.maxIter);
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
    for (int run = 0; run < 3; run++) {
        std::vector<std::thread> others;
        const auto start = std::chrono::steady_clock::now();
        for (int t = 1; t < threads; t++) {
            others.emplace_back([&] {
                benchmark::DoNotOptimize(IdealIterations(px.data(), py.data(), n, kSteps));
            });
        }
        benchmark::DoNotOptimize(IdealIterations(px.data(), py.data(), n, kSteps));
        for (std::thread& other : others) {
            other.join();
        }
        rates.push_back(static_cast<double>(n) * kSteps * threads / Seconds(start));
    }
    return Median(rates);
}
