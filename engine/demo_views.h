// The seven stored demonstration views, for the panel's "Demo" and the renderer's --demo.
#pragma once

#include "engine/render_state.h"

struct DemoView {
    ViewParams view;
    double maxIter; // integral value
};

#define DEMO_VIEW_COUNT 7
extern const DemoView demoViews[DEMO_VIEW_COUNT];

// Makes the row's view and limit the current ones (under viewLock, which the caller must not
// hold).
void SetDemoView(int row);
