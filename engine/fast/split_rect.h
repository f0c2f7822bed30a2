// The four parts of a split, as the plain subdivision makes them; the render and the survey
// ahead of it must split alike, so both take them from here.
#pragma once

#include <cstdint>

struct SplitParts {
    int32_t h; // (x2 - x1) / 2
    int32_t k; // (y2 - y1) / 2
    // Top left, top right, bottom right, bottom left, each {x1, y1, x2, y2}.
    int32_t parts[4][4];
};

// Halves rounded down: an even extent shares the middle line, an odd one does not.
inline SplitParts SplitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t h = (x2 - x1) / 2;
    const int32_t k = (y2 - y1) / 2;
    const int32_t xa = x1 + h;
    const int32_t xb = x2 - h;
    const int32_t ya = y1 + k;
    const int32_t yb = y2 - k;
    return {h, k, {{x1, y1, xa, ya}, {xb, y1, x2, ya}, {xb, yb, x2, y2}, {x1, yb, xa, y2}}};
}
