#include "engine/progress.h"

#include "engine/counters.h"
#include "engine/render_state.h"

#include <cstdio>

std::atomic<ProgressTextFn> progressText{nullptr};

void ReportProgress() {
    // Unsigned 32-bit difference, so a wrap of the clock is harmless.
    if (static_cast<uint32_t>(engineClock() - renderState.lastProgressMs) <= 600) {
        return;
    }
    renderState.lastProgressMs = engineClock();
    PublishCounters();
    const RenderJob& job = renderState.job;
    // Reused points do not count: they were counted when first computed or filled.
    const int32_t done = static_cast<int32_t>(job.pointsComputed + job.pointsFilled);
    const int32_t area = job.imageHeight * job.imageWidth;
    char text[34];
    std::snprintf(text, sizeof text, "%2.2f%%", done * 97.0 / area);
    const ProgressTextFn sink = progressText.load();
    if (sink != nullptr) {
        sink(text);
    }
}
