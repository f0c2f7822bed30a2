// Rendering across the real axis: one side is rendered, the other copied.
#pragma once

#include <cstdint>

// Renders a rectangle spanning the full image width; when it spans the real axis only the
// larger side of the axis row is rendered and the other side is mirrored.
void RenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Copies count rows across axisRow: towardLast 1 copies row m - d over m + d, 0 the reverse.
void MirrorRows(int32_t count, int32_t axisRow, int32_t towardLast);
