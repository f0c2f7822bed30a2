#include "engine/subdivide.h"

#include "engine/evaluate.h"
#include "engine/progress.h"
#include "engine/render_state.h"

#include <cstring>

FillObserverFn fillObserver = nullptr;

void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value) {
    RenderJob& job = renderState.job;
    if (fillObserver != nullptr) {
        fillObserver(x1, y1, x2, y2, value);
    }
    // The whole area counts, even pixels already counted as samples or shared lines.
    job.pointsFilled += static_cast<uint32_t>(y2 - y1 + 1) * static_cast<uint32_t>(x2 - x1 + 1);
    for (int32_t row = y1; row <= y2; row++) {
        std::memset(renderState.imageBuffer + static_cast<size_t>(row) * job.imageWidth + x1, value,
                    static_cast<size_t>(x2 - x1 + 1));
    }
}

namespace {

// Walks one side at every second position from first while below end; false at the first
// sample that differs from ref.
bool WalkColumn(int32_t col, int32_t first, int32_t end, uint8_t ref) {
    for (int32_t row = first; row < end; row += 2) {
        if (EvaluatePoint(col, row) != ref) {
            return false;
        }
    }
    return true;
}

bool WalkRow(int32_t row, int32_t first, int32_t end, uint8_t ref) {
    for (int32_t col = first; col < end; col += 2) {
        if (EvaluatePoint(col, row) != ref) {
            return false;
        }
    }
    return true;
}

// True when the corners and every second border pixel all equal the first corner's value.
bool BorderIsUniform(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t ref) {
    if (EvaluatePoint(x2, y2) != ref || EvaluatePoint(x1, y2) != ref ||
        EvaluatePoint(x2, y1) != ref) {
        return false;
    }
    return WalkColumn(x2, y1 + 2, y2, ref) && WalkRow(y2, x1 + 2, x2, ref) &&
           WalkColumn(x1, y1 + 2, y2, ref) && WalkRow(y1, x1 + 2, x2, ref);
}

} // namespace

void RenderRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (renderState.abortRender.load(std::memory_order_relaxed) != 0) {
        return;
    }
    // Five columns or fewer: every pixel, then a chance to show progress.
    if (x2 - x1 < 5) {
        for (int32_t row = y1; row <= y2; row++) {
            for (int32_t col = x1; col <= x2; col++) {
                EvaluatePoint(col, row);
            }
        }
        ReportProgress();
        return;
    }
    const uint8_t ref = EvaluatePoint(x1, y1);
    if (BorderIsUniform(x1, y1, x2, y2, ref)) {
        FillRect(x1, y1, x2, y2, ref);
        return;
    }
    // Halves rounded down: an even extent shares the middle line, an odd one meets without
    // overlap.
    const int32_t h = (x2 - x1) / 2;
    const int32_t k = (y2 - y1) / 2;
    const int32_t xa = x1 + h;
    const int32_t xb = x2 - h;
    const int32_t ya = y1 + k;
    const int32_t yb = y2 - k;
    RenderRect(x1, y1, xa, ya);
    RenderRect(xb, y1, x2, ya);
    RenderRect(xb, yb, x2, y2);
    RenderRect(x1, yb, xa, y2);
}
