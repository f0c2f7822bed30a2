// The blit's inner work: palette lookup and nearest-neighbour stretch of a whole 8-bit image
// over a destination rectangle of a surface, clipped to visible rectangles and to the surface.
// Pure function of its inputs, so the API layer, the tests and the benchmark share it.
#pragma once

#include "platform/dive/dive_target.h"
#include "platform/os2def.h"

#include <cstddef>
#include <cstdint>

namespace vortexa::dive {

struct StretchSource {
    const BYTE* pixels; // row 0 first
    ULONG width;
    ULONG height;
    ULONG lineBytes;
};

struct StretchGeometry {
    ULONG dstWidth;
    ULONG dstHeight;
    LONG dstPosX; // destination's bottom-left corner, from the surface's bottom-left, y upward
    LONG dstPosY;
    bool invert;        // image row 0 along the destination's bottom edge
    const RECTL* rects; // visible rectangles relative to the destination, y upward
    size_t rectCount;
};

// Writes target pixels inside the visible rectangles; returns whether it wrote any.
// Source column for destination column dx is dx * width / dstWidth (rows likewise), so
// every destination pixel reads inside the source image.
bool StretchBlit(const StretchSource& source, const StretchGeometry& geometry, const uint32_t* lut,
                 const DIVE_TARGET& target);

// A target that can be written: pixels present, positive size, stride at least the width.
bool TargetUsable(const DIVE_TARGET& target);

} // namespace vortexa::dive
