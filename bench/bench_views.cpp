#include "bench/bench_views.h"

#include "engine/demo_views.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "engine/view.h"

std::vector<BenchView> BenchViews() {
    std::vector<BenchView> views{{"default", -1}};
    for (int row = 0; row < DEMO_VIEW_COUNT; row++) {
        views.push_back({"demo" + std::to_string(row), row});
    }
    return views;
}

void SetBenchView(const BenchView& view, int32_t width, int32_t height) {
    ChangeView({.imageWidth = width, .imageHeight = height});
    if (view.demoRow < 0) {
        ChangeView({.view = StartupView(width, height), .maxIter = STARTUP_MAX_ITER});
    } else {
        SetDemoView(view.demoRow);
    }
}

void OpenBenchRun() {
    SetDiagSink(nullptr);
}

void CloseBenchRun() {
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
}
