#include "engine/view.h"

#include "engine/render_state.h"

ViewParams StartupView(int32_t width, int32_t height) {
    const double xRange = 3.1;
    return {-2.1, ((-xRange) * height / width) / 2.0, xRange};
}

void ChangeView(const ViewChange& change) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    ChangeViewLocked(change);
}

void ChangeViewLocked(const ViewChange& change) {
    if (change.view) {
        renderState.xStart = change.view->xStart;
        renderState.yStart = change.view->yStart;
        renderState.xRange = change.view->xRange;
        renderState.viewSerial++;
    }
    if (change.maxIter) {
        renderState.maxIter = *change.maxIter;
    }
    if (change.imageWidth) {
        renderState.imageWidth = *change.imageWidth;
    }
    if (change.imageHeight) {
        renderState.imageHeight = *change.imageHeight;
    }
}

void ResetView() {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.maxIter = STARTUP_MAX_ITER;
    // Only the width is checked; a width in range keeps whatever height was chosen.
    if (renderState.imageWidth < 50 || renderState.imageWidth > 2000) {
        renderState.imageWidth = 640;
        renderState.imageHeight = 640;
    }
    const ViewParams view = StartupView(renderState.imageWidth, renderState.imageHeight);
    renderState.xStart = view.xStart;
    renderState.yStart = view.yStart;
    renderState.xRange = view.xRange;
    renderState.viewSerial++;
}

void CopyViewForJob() {
    RenderJob& job = renderState.job;
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    job.xStart = renderState.xStart;
    job.yStart = renderState.yStart;
    job.xRange = renderState.xRange;
    job.maxIter = renderState.maxIter;
    job.imageWidth = renderState.imageWidth;
    job.imageHeight = renderState.imageHeight;
    job.viewSerial = renderState.viewSerial;
}

void ComputeCoordTables() {
    const RenderJob& job = renderState.job;
    renderState.xCoord.resize(job.imageWidth);
    renderState.yCoord.resize(job.imageHeight);
    // Index times range, then the division, then the start: this order puts the axis row of
    // a centred view exactly on 0.0 and keeps the rows symmetric about it.
    for (int32_t col = 0; col < job.imageWidth; col++) {
        renderState.xCoord[col] = ((col * job.xRange) / job.imageWidth) + job.xStart;
    }
    // The rows use the width as divisor too: pixels are square.
    for (int32_t row = 0; row < job.imageHeight; row++) {
        renderState.yCoord[row] = ((row * job.xRange) / job.imageWidth) + job.yStart;
    }
}
