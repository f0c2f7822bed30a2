#include "engine/view.h"

#include "engine/render_state.h"

void ResetView() {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.xStart = -2.1;
    renderState.xRange = 3.1;
    renderState.maxIter = 256;
    // Only the width is checked; a width in range keeps whatever height was chosen.
    if (renderState.imageWidth < 50 || renderState.imageWidth > 2000) {
        renderState.imageWidth = 640;
        renderState.imageHeight = 640;
    }
    renderState.yStart =
        ((-renderState.xRange) * renderState.imageHeight / renderState.imageWidth) / 2.0;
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
