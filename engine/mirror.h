// Rendering across the real axis: one side is rendered, the other copied.
#pragma once

#include <cstdint>

// How a rectangle spanning the full image width renders across the real axis: the rows to
// render (first, last) and the rows then copied across axisRow (count 0: none). It spans the
// axis only when its first row lies strictly below 0.0 and its last strictly above (a NaN
// spans nothing); then the larger side of the axis row is rendered, the first of two equally
// near rows being the axis, the last row never.
struct MirrorPlan {
    int32_t first;
    int32_t last;
    int32_t count;
    int32_t axisRow;
    int32_t towardLast;
};
MirrorPlan PlanMirror(const double* yCoord, int32_t y1, int32_t y2);

// Renders a rectangle spanning the full image width; when it spans the real axis only the
// larger side of the axis row is rendered and the other side is mirrored.
void RenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Copies count rows across axisRow: towardLast 1 copies row m - d over m + d, 0 the reverse.
void MirrorRows(int32_t count, int32_t axisRow, int32_t towardLast);
