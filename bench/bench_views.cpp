#include "bench/bench_views.h"

#include "engine/demo_views.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"

std::vector<BenchView> BenchViews() {
    std::vector<BenchView> views{{"default", -1}};
    for (int row = 0; row < DEMO_VIEW_COUNT; row++) {
        views.push_back({"demo" + std::to_string(row), row});
    }
    return views;
}

void SetBenchView(const BenchView& view, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.imageWidth = width;
    renderState.imageHeight = height;
    if (view.demoRow < 0) {
        renderState.xStart = -2.1;
        renderState.xRange = 3.1;
        renderState.yStart = ((-renderState.xRange) * height / width) / 2.0;
        renderState.maxIter = 256;
    } else {
        const DemoView& d = demoViews[view.demoRow];
        renderState.xStart = d.view.xStart;
        renderState.yStart = d.view.yStart;
        renderState.xRange = d.view.xRange;
        renderState.maxIter = static_cast<int32_t>(d.maxIter);
    }
}

void OpenBenchRun() {
    SetDiagSink(nullptr);
}

void CloseBenchRun() {
    delete[] renderState.imageBuffer;
    renderState.imageBuffer = nullptr;
}
