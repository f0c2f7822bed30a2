#include "engine/deep/deep_state.h"

#include "engine/render_state.h"
#include "engine/view.h"

DeepState deepState;

void ChangeDeepView(const DeepView& view, const ViewParams& doubles) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    ChangeViewLocked({.view = doubles});
    deepState.view = view;
    deepState.serial = renderState.viewSerial;
    deepState.present = true;
}

void CurrentDeepView(DeepView* out) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    if (deepState.present && deepState.serial == renderState.viewSerial) {
        *out = deepState.view;
        return;
    }
    DeepViewFromDoubles(out, renderState.xStart, renderState.yStart, renderState.xRange);
}

bool HeldDeepView(DeepView* out, ViewParams* doubles) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    *doubles = ViewParams{renderState.xStart, renderState.yStart, renderState.xRange};
    if (deepState.present && deepState.serial == renderState.viewSerial) {
        *out = deepState.view;
        return true;
    }
    return false;
}

bool JobDeepView(DeepView* out) {
    const RenderJob& job = renderState.job;
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    if (deepState.present && deepState.serial == job.viewSerial) {
        *out = deepState.view;
        return true;
    }
    DeepViewFromDoubles(out, job.xStart, job.yStart, job.xRange);
    return false;
}
