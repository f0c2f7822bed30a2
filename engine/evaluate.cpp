#include "engine/evaluate.h"

#include "engine/render_state.h"

int32_t IterationLimit(int32_t maxIter) {
    return static_cast<int16_t>(static_cast<uint16_t>(maxIter & 0xffff));
}

int32_t EscapeCount(double px, double py, int32_t maxIter) {
    const int32_t limit = IterationLimit(maxIter);
    int32_t count = 1;
    double x = px;
    double y = py;
    double xx = px * px;
    double yy = py * py;
    // Written as "not below" so that a NaN escapes at once.
    if (limit <= 0 || !(xx + yy < 4.0)) {
        return count;
    }
    for (;;) {
        // z starts as p (the first step from 0); the squares are those of the last test.
        const double nx = (xx - yy) + px;
        const double ny = y * (x + x) + py;
        x = nx;
        y = ny;
        const int32_t done = count;
        count++;
        if (done >= limit) {
            break;
        }
        xx = x * x;
        yy = y * y;
        if (!(xx + yy < 4.0)) {
            break;
        }
    }
    return count;
}

uint8_t EvaluatePoint(int32_t col, int32_t row) {
    RenderJob& job = renderState.job;
    uint8_t* pixel = renderState.imageBuffer + static_cast<size_t>(row) * job.imageWidth + col;
    if (*pixel != 0) {
        job.pointsReused++;
        return *pixel;
    }
    const int32_t count =
        EscapeCount(renderState.xCoord[col], renderState.yCoord[row], job.maxIter);
    const uint8_t value = FoldCount(count);
    job.escapeCountSum += static_cast<uint64_t>(count);
    job.pointsComputed++;
    *pixel = value;
    return value;
}
