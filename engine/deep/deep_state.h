// The view request in high precision, beside renderState's doubles: a view below double
// precision is kept here, its nearest doubles in renderState for everything that reads them.
#pragma once

#include "engine/deep/deep_view.h"
#include "engine/render_state.h"

#include <cstdint>

struct DeepState {
    // The request: valid while serial equals renderState.viewSerial (any other write of the
    // view makes it stale). Under renderState.viewLock.
    DeepView view;
    uint64_t serial;
    bool present;
};

extern DeepState deepState;

// Sets the view request to this high-precision view and the doubles given for it (its nearest
// doubles, or the doubles its texts read as), together, under renderState.viewLock (the caller
// must not hold it); the limit and size stay.
void ChangeDeepView(const DeepView& view, const ViewParams& doubles);

// The high-precision view of the request as it stands (the doubles, exactly, when the request
// holds no view of higher precision). Takes viewLock.
void CurrentDeepView(DeepView* out);

// The request's high-precision view and its doubles, read together: true when the request
// holds a view of higher precision, false (out untouched) when its doubles are the view.
// Takes viewLock.
bool HeldDeepView(DeepView* out, ViewParams* doubles);

// The view of the prepared job in high precision: the request's high-precision view when it is
// still the view the job copied (true), else the job's doubles exactly (false). Takes viewLock.
bool JobDeepView(DeepView* out);
