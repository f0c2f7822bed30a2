// The seven stored demonstration views.
#pragma once

#include "engine/render_state.h"

struct DemoView {
    ViewParams view;
    double maxIter; // integral value
};

#define DEMO_VIEW_COUNT 7
extern const DemoView demoViews[DEMO_VIEW_COUNT];

// Makes row NextRandom() % 7 the current view and limit (under viewLock, which the caller must
// not hold). Returns the row.
int ChooseDemoView();
