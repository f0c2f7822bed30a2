#include "engine/mirror.h"

#include "engine/render_state.h"
#include "engine/subdivide.h"

#include <cmath>
#include <cstring>

void MirrorRows(int32_t count, int32_t axisRow, int32_t towardLast) {
    const size_t width = static_cast<size_t>(renderState.job.imageWidth);
    uint8_t* image = renderState.imageBuffer;
    for (int32_t d = 1; d <= count; d++) {
        const int32_t from = towardLast ? axisRow - d : axisRow + d;
        const int32_t to = towardLast ? axisRow + d : axisRow - d;
        std::memcpy(image + to * width, image + from * width, width);
    }
}

MirrorPlan PlanMirror(const double* yCoord, int32_t y1, int32_t y2) {
    // Strict on both ends: a first or last row on the axis, or a NaN, renders everything.
    if (!(yCoord[y1] < 0.0 && yCoord[y2] > 0.0)) {
        return {y1, y2, 0, 0, 0};
    }
    // The row nearest the axis; the first of two equally near rows wins, the last row never.
    int32_t m = y1;
    for (int32_t i = y1; i < y2; i++) {
        if (std::fabs(yCoord[i]) < std::fabs(yCoord[m])) {
            m = i;
        }
    }
    const int32_t below = m - y1;
    const int32_t above = y2 - m;
    if (below > above) {
        return {y1, m, above, m, 1};
    }
    return {m, y2, below, m, 0};
}

void RenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const MirrorPlan plan = PlanMirror(renderState.yCoord.data(), y1, y2);
    RenderRect(x1, plan.first, x2, plan.last);
    MirrorRows(plan.count, plan.axisRow, plan.towardLast);
}
